/* A C caller of KVIORTN whose exit handler still sends requests as the process ends.
 *
 *   exit_handler_caller handler   registers close_db with atexit BEFORE its first request,
 *                                 opens KV.DAT, stores and reads a record and returns with the
 *                                 file open; close_db then sends IOCF and reads the record again
 *   exit_handler_caller open      the same without an exit handler: the file is still open
 *                                 when main returns
 *
 * Exit status 0 when every request gave what the call contract says; 3 (with a line on
 * standard error) when one did not. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dbio/kviortn.h"

static const char KEY[] = "EXIT GROUP      HANDLER";
static const char DATA[] = "STORED BEFORE EXIT";

static struct IO_REQUEST request;
static unsigned char buffer[1000];

static void set_text(char* field, size_t width, const char* text) {
    size_t length = strlen(text);
    memset(field, ' ', width);
    memcpy(field, text, length < width ? length : width);
}

static void set_u24(unsigned char* field, unsigned value) {
    field[0] = (unsigned char)(value >> 16);
    field[1] = (unsigned char)(value >> 8);
    field[2] = (unsigned char)value;
}

static unsigned get_u24(const unsigned char* field) {
    return ((unsigned)field[0] << 16) | ((unsigned)field[1] << 8) | field[2];
}

static void send(const char* code) {
    memcpy(request.IO_FUNCTION, code, 4);
    memcpy(request.IO_STATUS, "----", 4);
    KVIORTN(&request);
}

static int done(void) { return memcmp(request.IO_STATUS, "    ", 4) == 0; }

static void fail(const char* what) {
    fprintf(stderr, "exit_handler_caller: %s: status \"%.4s\" error code \"%.4s\"\n", what,
            request.IO_STATUS, request.IO_ERROR_CODE);
    _exit(3);
}

static void read_record(const char* when) {
    memset(buffer, ' ', sizeof buffer);
    set_text(request.IO_KEY, sizeof request.IO_KEY, KEY);
    set_u24(request.IO_RECORD_LENGTH, sizeof buffer);
    send("IOGR");
    if (!done() || get_u24(request.IO_RECORD_LENGTH) != strlen(DATA) ||
        memcmp(buffer, DATA, strlen(DATA)) != 0) {
        fail(when);
    }
}

/* IOCF finds the file open, or already closed by the routine's own end of run (IO_STATUS then
 * stays as it was); either way the record is still there to read afterwards. */
static void close_db(void) {
    memcpy(request.IO_FUNCTION, "IOCF", 4);
    memcpy(request.IO_STATUS, "    ", 4);
    KVIORTN(&request);
    if (!done()) fail("IOCF in the exit handler");
    read_record("IOGR after IOCF in the exit handler");
}

int main(int argc, char** argv) {
    void* address = buffer;
    if (argc != 2 || (strcmp(argv[1], "handler") != 0 && strcmp(argv[1], "open") != 0)) {
        fprintf(stderr, "usage: exit_handler_caller handler|open\n");
        return 2;
    }
    if (strcmp(argv[1], "handler") == 0 && atexit(close_db) != 0) return 2;

    memset(&request, ' ', sizeof request);
    set_text(request.IO_FILE_NAME, sizeof request.IO_FILE_NAME, "KV.DAT");
    memcpy(request.IO_RECORD_PTR, &address, sizeof address);
    set_u24(request.IO_COMPARE_START, 1);
    request.IO_RECORD_TAG[0] = request.IO_RECORD_TAG[1] = 0;

    send("IOOF");
    if (!done()) fail("IOOF");
    memset(buffer, ' ', sizeof buffer);
    memcpy(buffer, DATA, strlen(DATA));
    set_text(request.IO_KEY, sizeof request.IO_KEY, KEY);
    set_u24(request.IO_RECORD_LENGTH, (unsigned)strlen(DATA));
    send("IOAR");
    if (!done()) fail("IOAR");
    read_record("IOGR");
    return 0;
}
