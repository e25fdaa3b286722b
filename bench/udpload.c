/* Discovery load on loopback. A request goes out on a connected socket that has no other request outstanding, so
 * each reply is matched to its request although all replies are alike. A request unanswered after TIMEOUT_S is
 * lost: its socket is replaced, so a late reply is never taken for a later request's.
 *
 * Usage: udpload MODE N MAX_DURATION_S TIMEOUT_S PORT REQUEST REPLY OUTFILE
 *   MODE open:   N requests per second, evenly spaced, whatever the answers (latency without coordinated omission)
 *   MODE closed: N sockets, each asking again as soon as it has its answer (the most the responder gives)
 * Runs until SIGINT or SIGTERM or MAX_DURATION_S, then waits out the requests still outstanding. Writes one line per
 * request to OUTFILE ("-" for none): "SEND_NS LATENCY_NS" on CLOCK_MONOTONIC, latency -1 when lost. Prints
 * "sent N answered A lost L seconds S". */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct slot
{
    int fd;
    long request; /* the outstanding request, or -1 */
};

static volatile sig_atomic_t stopping;
static int ep;
static unsigned short port;
static const char *request, *reply;
static size_t request_len, reply_len;
static int64_t *send_ns, *latency_ns;
static long sent, answered, lost, capacity;

static void on_signal(int sig)
{
    (void)sig;
    stopping = 1;
}

static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void open_slot(struct slot* s)
{
    s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(0x7f000001)};
    if (s->fd < 0 || connect(s->fd, (struct sockaddr*)&to, sizeof to) != 0) {
        perror("udpload: socket");
        exit(1);
    }
    s->request = -1;
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = s};
    epoll_ctl(ep, EPOLL_CTL_ADD, s->fd, &ev);
}

/* A new request scheduled at `at`, sent now on `s`; with no socket free it is lost unsent. */
static long record(int64_t at, struct slot* s)
{
    if (sent == capacity) {
        capacity = capacity ? capacity * 2 : 1 << 16;
        send_ns = realloc(send_ns, capacity * sizeof *send_ns);
        latency_ns = realloc(latency_ns, capacity * sizeof *latency_ns);
        if (!send_ns || !latency_ns) {
            fprintf(stderr, "udpload: out of memory\n");
            exit(1);
        }
    }
    const long id = sent++;
    send_ns[id] = at;
    latency_ns[id] = -1;
    if (s) {
        s->request = id;
        send_ns[id] = now_ns();
        send(s->fd, request, request_len, 0);
    } else {
        ++lost;
    }
    return id;
}

static void take_replies(struct slot* s)
{
    char buffer[2048];
    for (;;) {
        const ssize_t r = recv(s->fd, buffer, sizeof buffer, 0);
        if (r < 0)
            return;
        if (s->request >= 0 && (size_t)r == reply_len && memcmp(buffer, reply, reply_len) == 0) {
            latency_ns[s->request] = now_ns() - send_ns[s->request];
            ++answered;
            s->request = -1;
        }
    }
}

static void expire(struct slot* s)
{
    ++lost;
    close(s->fd);
    open_slot(s);
}

int main(int argc, char** argv)
{
    const int open_loop = argc == 9 && strcmp(argv[1], "open") == 0;
    if (argc != 9 || (!open_loop && strcmp(argv[1], "closed") != 0)) {
        fprintf(stderr, "usage: udpload open|closed N MAX_DURATION_S TIMEOUT_S PORT REQUEST REPLY OUTFILE\n");
        return 2;
    }
    const double n = atof(argv[2]), duration = atof(argv[3]), timeout = atof(argv[4]);
    port = (unsigned short)atoi(argv[5]);
    request = argv[6];
    reply = argv[7];
    request_len = strlen(request);
    reply_len = strlen(reply);
    const int64_t timeout_ns = (int64_t)(timeout * 1e9);

    /* Open loop: sockets are taken in turn, and there are enough that a turn comes round only after its last
     * request has been answered or has expired. */
    const long nslots = open_loop ? (long)(n * timeout * 1.5) + 16 : (long)n;
    struct rlimit lim = {nslots + 64, nslots + 64};
    if (lim.rlim_cur > 1024)
        setrlimit(RLIMIT_NOFILE, &lim);
    struct slot* slots = calloc(nslots, sizeof *slots);
    ep = epoll_create1(EPOLL_CLOEXEC);
    for (long i = 0; i < nslots; ++i)
        open_slot(&slots[i]);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);

    const int64_t start = now_ns(), end = start + (int64_t)(duration * 1e9);
    const int64_t period = open_loop ? (int64_t)(1e9 / n) : 0;
    int64_t next_send = start;
    long next_slot = 0;
    struct epoll_event events[256];
    for (;;) {
        const int64_t t = now_ns();
        const int sending = !stopping && t < end;
        int outstanding = 0;
        for (long i = 0; i < nslots; ++i) {
            struct slot* s = &slots[i];
            if (s->request >= 0 && t - send_ns[s->request] >= timeout_ns)
                expire(s);
            if (!open_loop && s->request < 0 && sending)
                record(now_ns(), s);
            outstanding |= s->request >= 0;
        }
        while (open_loop && sending && t >= next_send) {
            struct slot* s = &slots[next_slot];
            next_slot = (next_slot + 1) % nslots;
            record(next_send, s->request < 0 ? s : NULL);
            next_send += period;
            outstanding = 1;
        }
        if (!sending && !outstanding)
            break;
        int64_t wait = 1000000;
        if (open_loop && sending)
            wait = next_send - now_ns() < 0 ? 0 : next_send - now_ns();
        const struct timespec ts = {wait / 1000000000, wait % 1000000000};
        const int ready = epoll_pwait2(ep, events, 256, &ts, NULL);
        for (int i = 0; i < ready; ++i)
            take_replies(events[i].data.ptr);
    }
    const double seconds = (now_ns() - start) / 1e9;
    if (strcmp(argv[8], "-") != 0) {
        FILE* out = fopen(argv[8], "w");
        if (!out) {
            perror("udpload: output");
            return 1;
        }
        for (long i = 0; i < sent; ++i)
            fprintf(out, "%lld %lld\n", (long long)send_ns[i], (long long)latency_ns[i]);
        fclose(out);
    }
    printf("sent %ld answered %ld lost %ld seconds %.6f\n", sent, answered, lost, seconds);
    return 0;
}
