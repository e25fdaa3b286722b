/* Sends print jobs the way a raw-socket client does: connect, write the job, shut down the sending side, then wait
 * for the printer to close. Job i is bytes [offset + i*size, offset + (i+1)*size) of FILE. At most CLIENTS
 * connections are open at a time; each client starts its next job once its previous connection has closed, so
 * CLIENTS = COUNT sends every job at once.
 *
 * Usage: jobsend COUNT SIZE CLIENTS OFFSET TIMEOUT_S PORT FILE
 * Prints "jobs N closed C failed F last_close_s T" on success; exits 1 with a message on a timeout or a bad file. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* A connection moves through these in order; open_conn sets it back to CONNECTING for the next
   job. */
enum { CONNECTING, SENDING, DRAINING };

/* One client's slot, reused for job after job. epoll holds its address as event data, so the array
   must not move while connections are open. */
struct conn
{
    int fd;
    int state;
    long job;
    size_t sent;
};

static double now(void)
{
    /* The monotonic clock keeps the timeout and the reported time unaffected by changes to the
       wall clock. */
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static int open_conn(struct conn* c, int ep, unsigned short port, long job)
{
    struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(0x7f000001)};
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0)
        return -1;
    c->job = job;
    c->sent = 0;
    c->state = CONNECTING;
    /* A non-blocking connect normally returns EINPROGRESS. Its real outcome is read in main
       through SO_ERROR, so 0 from this function means started, not connected. */
    if (connect(c->fd, (struct sockaddr*)&to, sizeof to) != 0 && errno != EINPROGRESS)
        return -1;
    struct epoll_event ev = {.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP, .data.ptr = c};
    return epoll_ctl(ep, EPOLL_CTL_ADD, c->fd, &ev);
}

int main(int argc, char** argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: jobsend COUNT SIZE CLIENTS OFFSET TIMEOUT_S PORT FILE\n");
        return 2;
    }
    const long count = atol(argv[1]);
    const size_t size = strtoull(argv[2], NULL, 10);
    long clients = atol(argv[3]);
    const size_t offset = strtoull(argv[4], NULL, 10);
    const double timeout = atof(argv[5]);
    const unsigned short port = (unsigned short)atoi(argv[6]);
    /* The first loop opens one job per client, so more clients than jobs would send jobs that were
       not asked for. */
    if (clients > count)
        clients = count;

    const int file = open(argv[7], O_RDONLY);
    struct stat st;
    if (file < 0 || fstat(file, &st) != 0 || (size_t)st.st_size < offset + count * size) {
        fprintf(stderr, "jobsend: %s is missing or shorter than the jobs\n", argv[7]);
        return 1;
    }
    /* MAP_POPULATE reads the file in here, before `start` is taken, so that loading it is not
       counted in the measured time. */
    const char* data = mmap(NULL, st.st_size, PROT_READ, MAP_SHARED | MAP_POPULATE, file, 0);
    if (data == MAP_FAILED) {
        perror("jobsend: mmap");
        return 1;
    }

    const int ep = epoll_create1(EPOLL_CLOEXEC);
    struct conn* conns = calloc(clients, sizeof *conns);
    long next = 0, closed = 0, failed = 0, open_now = 0;
    const double start = now();
    double last_close = 0;
    for (; next < clients; ++next, ++open_now) {
        if (open_conn(&conns[next], ep, port, next) != 0) {
            perror("jobsend: connect");
            return 1;
        }
    }

    char sink[4096];
    struct epoll_event events[256];
    while (open_now > 0) {
        /* The timeout covers the whole run, not each job. */
        const double left = start + timeout - now();
        if (left <= 0) {
            fprintf(stderr, "jobsend: %ld of %ld jobs not closed by the receiver within %.0f s\n",
                    count - closed - failed, count, timeout);
            return 1;
        }
        /* The added millisecond rounds up: 0.0004 s left would otherwise become a wait of 0 and
           spin. When a signal interrupts the wait, n is -1 and the loop below is skipped. */
        const int n = epoll_wait(ep, events, 256, (int)(left * 1000) + 1);
        for (int i = 0; i < n; ++i) {
            struct conn* c = events[i].data.ptr;
            int done = 0, ok = 1, err = 0;
            const char* what = "";
            /* A failed connect also wakes the socket, so SO_ERROR has to tell the two apart. On
               success control falls through and sending starts on the same event. */
            if (c->state == CONNECTING && (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                socklen_t len = sizeof err;
                getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    done = 1;
                    ok = 0;
                    what = "connect";
                } else {
                    c->state = SENDING;
                }
            }
            while (!done && c->state == SENDING) {
                size_t chunk = size - c->sent;
                if (chunk > 1 << 20)
                    chunk = 1 << 20;
                /* With offset 100, size 1000, job 2 and 300 bytes sent, the next byte is at 100 +
                   2000 + 300 = 2400. An empty job skips send and goes straight to the shutdown
                   below. MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a
                   fatal signal. */
                const ssize_t w = chunk ? send(c->fd, data + offset + c->job * size + c->sent, chunk, MSG_NOSIGNAL) : 0;
                if (w < 0) {
                    /* Nothing is lost by leaving: epoll is level-triggered here and reports the
                       socket again once it is writable. */
                    if (errno == EAGAIN || errno == EINTR)
                        break;
                    done = 1;
                    ok = 0;
                    err = errno;
                    what = "send";
                    break;
                }
                c->sent += (size_t)w;
                if (c->sent == size) {
                    shutdown(c->fd, SHUT_WR);
                    c->state = DRAINING;
                    /* EPOLLOUT is dropped because a socket with nothing left to send stays
                       writable and would wake the loop without pause. */
                    struct epoll_event ev = {.events = EPOLLIN | EPOLLRDHUP, .data.ptr = c};
                    epoll_ctl(ep, EPOLL_CTL_MOD, c->fd, &ev);
                }
            }
            if (!done && c->state == DRAINING && (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
                for (;;) {
                    const ssize_t r = recv(c->fd, sink, sizeof sink, 0);
                    if (r > 0)
                        continue;
                    if (r < 0 && (errno == EAGAIN || errno == EINTR))
                        break;
                    done = 1;
                    /* Only an orderly end of stream counts as closed; a reset counts as failed.
                       Whatever the receiver sends back is read and thrown away. */
                    ok = r == 0;
                    err = errno;
                    what = "recv";
                    break;
                }
            }
            if (!done)
                continue;
            close(c->fd);
            /* Overwritten at each close, failed ones included, so the last value covers the whole
               run. */
            last_close = now() - start;
            if (ok) {
                ++closed;
            } else if (++failed <= 5) {
                fprintf(stderr, "jobsend: job %ld after %zu bytes: %s: %s\n", c->job, c->sent, what, strerror(err));
            }
            --open_now;
            if (next < count) {
                /* Reusing the slot within this batch is sound because epoll_wait reports a
                   descriptor at most once per call, so no later event here still refers to the old
                   connection. */
                if (open_conn(c, ep, port, next++) != 0) {
                    perror("jobsend: connect");
                    return 1;
                }
                ++open_now;
            }
        }
    }
    printf("jobs %ld closed %ld failed %ld last_close_s %.6f\n", count, closed, failed, last_close);
    return 0;
}
