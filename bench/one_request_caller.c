/* one_request_caller.c - a C program that sends the routine one request, as a caller of
 * libkviortn.so that does little: IOGR (read) or IOCR (write) of the schedule record of FILE
 * (1000 data bytes; kvbench-mkdb makes it among N others), with the file closed (the request
 * opens and closes it), then ends.
 *
 *   one_request_caller read|write FILE
 *
 * Exit status 0 when the request reported four spaces.
 */
#include <stdio.h>
#include <string.h>

#include "dbio/kviortn.h"

static void put_number(unsigned char *field, size_t width, unsigned long value) {
    for (size_t i = width; i-- > 0; value >>= 8) field[i] = (unsigned char)(value & 0xFF);
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[1], "read") != 0 && strcmp(argv[1], "write") != 0)) {
        fprintf(stderr, "usage: one_request_caller read|write FILE\n");
        return 2;
    }
    static unsigned char buffer[1000];
    struct IO_REQUEST request;
    memset(&request, ' ', sizeof request);
    const int write = strcmp(argv[1], "write") == 0;
    memcpy(request.IO_FUNCTION, write ? "IOCR" : "IOGR", 4);
    size_t name_length = strlen(argv[2]);
    memcpy(request.IO_FILE_NAME, argv[2], name_length < 30 ? name_length : 30);
    unsigned char *address = buffer;
    memcpy(request.IO_RECORD_PTR, &address, sizeof address);
    put_number(request.IO_RECORD_LENGTH, 3, 1000);
    put_number(request.IO_COMPARE_START, 3, 1);
    put_number(request.IO_RECORD_TAG, 2, 7);
    memcpy(request.IO_KEY + 16, "SETUP", 5);
    if (write) memset(buffer, 'W', sizeof buffer);
    KVIORTN(&request);
    return memcmp(request.IO_STATUS, "    ", 4) == 0 ? 0 : 1;
}
