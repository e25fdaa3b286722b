/* The baseline for discovery: a plain blocking UDP responder that answers the request datagram with the reply given,
 * and nothing else.
 *
 * Usage: udpresponder PORT REQUEST REPLY */
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: udpresponder PORT REQUEST REPLY\n");
        return 2;
    }
    const size_t request_len = strlen(argv[2]), reply_len = strlen(argv[3]);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in at = {
        .sin_family = AF_INET, .sin_port = htons(atoi(argv[1])), .sin_addr.s_addr = htonl(INADDR_ANY)};
    if (bind(fd, (struct sockaddr*)&at, sizeof at) != 0) {
        perror("udpresponder: bind");
        return 1;
    }
    char buffer[2048];
    for (;;) {
        struct sockaddr_storage from;
        socklen_t from_len = sizeof from;
        const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, (struct sockaddr*)&from, &from_len);
        if (got == (ssize_t)request_len && memcmp(buffer, argv[2], request_len) == 0)
            sendto(fd, argv[3], reply_len, 0, (struct sockaddr*)&from, from_len);
    }
}
