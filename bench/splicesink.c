/* The plain way of job ingest without a copy: accept COUNT connections on loopback, and for each, in a process of its
 * own, move its bytes into the file PREFIX-i with a blocking splice() loop, socket -> pipe -> file, 1 MiB at a time.
 * Exits 0 once every client has closed normally and every file is complete and closed.
 *
 * Usage: splicesink PORT PREFIX COUNT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

static int receive(int client, const char* path)
{
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipe_ends[2];
    if (out < 0 || pipe(pipe_ends) != 0) {
        perror("splicesink");
        return 1;
    }
    fcntl(pipe_ends[1], F_SETPIPE_SZ, 1 << 20);
    for (;;) {
        const ssize_t got = splice(client, NULL, pipe_ends[1], NULL, 1 << 20, SPLICE_F_MOVE);
        if (got == 0)
            break;
        if (got < 0) {
            perror("splicesink: splice from the socket");
            return 1;
        }
        for (ssize_t left = got; left > 0;) {
            const ssize_t moved = splice(pipe_ends[0], NULL, out, NULL, left, SPLICE_F_MOVE);
            if (moved <= 0) {
                perror("splicesink: splice to the file");
                return 1;
            }
            left -= moved;
        }
    }
    if (close(out) != 0) {
        perror("splicesink: close");
        return 1;
    }
    close(client);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: splicesink PORT PREFIX COUNT\n");
        return 2;
    }
    const int count = atoi(argv[3]);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in at = {
        .sin_family = AF_INET, .sin_port = htons(atoi(argv[1])), .sin_addr.s_addr = htonl(0x7f000001)};
    if (bind(server, (struct sockaddr*)&at, sizeof at) != 0 || listen(server, 64) != 0) {
        perror("splicesink: listen");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const int client = accept(server, NULL, NULL);
        if (client < 0) {
            perror("splicesink: accept");
            return 1;
        }
        if (fork() == 0) {
            char path[4096];
            snprintf(path, sizeof path, "%s-%d", argv[2], i);
            _exit(receive(client, path));
        }
        close(client);
    }
    int failed = 0;
    for (int status; wait(&status) > 0;)
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return failed;
}
