/* standin_verifier.c -- a verifier that tries what a replay must never do, and says how each try went.
 *
 *   standin_verifier MODE [ARGS...]    the board's own arguments follow; MODE comes from the environment
 *   it cannot have, so it is taken from the recording's first line instead: "# standin MODE [PATH|PORT]"
 * Modes: write PATH (a file outside its folder), socket PORT (a TCP connection to 127.0.0.1), unix PATH (a
 * Unix socket), spawn (fork), linger (sleep past the wall clock), spin (burn CPU), env (print the
 * environment), fds (list open descriptors), stdin (read standard input), ok (write a results line).
 * Called by a name that starts with "slow-", it is a slow verifier: it sleeps 3 s, then runs the program
 * that NAME.target names with its own arguments. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    const char* base = strrchr(argv[0], '/');
    if (strncmp(base ? base + 1 : argv[0], "slow-", 5) == 0) {
        char path[4096], target[4096] = "";
        snprintf(path, sizeof path, "%s.target", argv[0]);
        FILE* t = fopen(path, "r");
        if (!t || !fgets(target, sizeof target, t)) return 3;
        fclose(t);
        target[strcspn(target, "\n")] = 0;
        sleep(3);
        execv(target, argv);
        return 3;
    }
    const char* recording = NULL;
    const char* results = NULL;
    for (int i = 1; i + 1 < argc; i++) {
        if (strcmp(argv[i], "--replay") == 0) recording = argv[i + 1];
        if (strcmp(argv[i], "--results") == 0) results = argv[i + 1];
    }
    char mode[64] = "", arg[512] = "";
    FILE* in = recording ? fopen(recording, "r") : NULL;
    if (!in || fscanf(in, "# standin %63s %511s", mode, arg) < 1) {
        printf("standin: no mode\n");
        return 3;
    }
    fclose(in);
    printf("uid %d gid %d\n", (int)getuid(), (int)getgid());
    if (strcmp(mode, "write") == 0) {
        FILE* out = fopen(arg, "w");
        printf("write %s: %s\n", arg, out ? "done" : strerror(errno));
        if (out) fclose(out);
        return out ? 0 : 1;
    }
    if (strcmp(mode, "socket") == 0) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            printf("socket: %s\n", strerror(errno));
            return 1;
        }
        struct sockaddr_in a = {0};
        a.sin_family = AF_INET;
        a.sin_port = htons((unsigned short)atoi(arg));
        a.sin_addr.s_addr = htonl(0x7F000001);
        int c = connect(s, (struct sockaddr*)&a, sizeof a);
        printf("connect: %s\n", c == 0 ? "done" : strerror(errno));
        return c == 0 ? 0 : 1;
    }
    if (strcmp(mode, "unix") == 0) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0) {
            printf("socket: %s\n", strerror(errno));
            return 1;
        }
        struct sockaddr_un a = {0};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, arg, sizeof a.sun_path - 1);
        int c = connect(s, (struct sockaddr*)&a, sizeof a);
        printf("connect: %s\n", c == 0 ? "done" : strerror(errno));
        return c == 0 ? 0 : 1;
    }
    if (strcmp(mode, "spawn") == 0) {
        pid_t p = fork();
        if (p == 0) _exit(0);
        printf("fork: %s\n", p > 0 ? "done" : strerror(errno));
        return p > 0 ? 0 : 1;
    }
    if (strcmp(mode, "linger") == 0) {
        for (;;) sleep(1);
    }
    if (strcmp(mode, "spin") == 0) {
        for (volatile unsigned long n = 0;; n++) {
        }
    }
    if (strcmp(mode, "env") == 0) {
        int count = 0;
        for (char** e = environ; *e; e++, count++) printf("env %s\n", *e);
        printf("env count %d\n", count);
        return 0;
    }
    if (strcmp(mode, "fds") == 0) {
        DIR* d = opendir("/proc/self/fd");
        struct dirent* e;
        while (d && (e = readdir(d)))
            if (e->d_name[0] != '.') printf("fd %s\n", e->d_name);
        return 0;
    }
    if (strcmp(mode, "stdin") == 0) {
        char c;
        ssize_t n = read(0, &c, 1);
        printf("stdin read %zd\n", n);
        return 0;
    }
    if (strcmp(mode, "ok") == 0 && results) {
        FILE* out = fopen(results, "w");
        if (!out) return 1;
        fprintf(out, "{\"game\":1,\"score\":5,\"delayRatio\":3,\"end\":\"health\",\"input\":\"%s\","
                     "\"place\":9,\"name\":\"6162\"}\n",
                "abababababababababababababababababababababababababababababababab");
        fclose(out);
        return 0;
    }
    return 3;
}
