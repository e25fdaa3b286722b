/* The plain way of job ingest: accept one connection on loopback and copy its bytes to a file with a blocking
 * recv() -> write() loop in 256 KiB chunks. Exits 0 after the client's normal close, with the file complete and
 * closed.
 *
 * Usage: sink PORT FILE */
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[256 * 1024];

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: sink PORT FILE\n");
        return 2;
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in at = {
        .sin_family = AF_INET, .sin_port = htons(atoi(argv[1])), .sin_addr.s_addr = htonl(0x7f000001)};
    if (bind(server, (struct sockaddr*)&at, sizeof at) != 0 || listen(server, 16) != 0) {
        perror("sink: listen");
        return 1;
    }
    const int client = accept(server, NULL, NULL);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (client < 0 || out < 0) {
        perror("sink");
        return 1;
    }
    for (;;) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got == 0)
            break;
        if (got < 0) {
            perror("sink: recv");
            return 1;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t w = write(out, buffer + done, got - done);
            if (w < 0) {
                perror("sink: write");
                return 1;
            }
            done += w;
        }
    }
    if (close(out) != 0) {
        perror("sink: close");
        return 1;
    }
    close(client);
    return 0;
}
