/* KVIORTN, the database I/O routine: the only code that touches the maintenance database.
 *
 * A caller fills an IO_REQUEST with a four-character operation code, the file name, the address
 * of its record buffer and a key, and calls KVIORTN once per operation; the outcome comes back
 * in IO_STATUS: four spaces success, "NF  " not found / no further record / file missing,
 * "CRER" failure (IO_ERROR_CODE then holds four digits saying which; docs/routine.md lists
 * every value and what to do).
 *
 * Operation codes: IOOF open and keep open, IOCF close, IOGR read by key, IOGN read next,
 * IOGP read previous, IOSR position at the first key not less than IO_KEY, IODR delete by key,
 * IOAR add (write, or rewrite when the key exists), IOCR change (rewrite, or write when the key
 * is missing), IODK delete the key group (key bytes 1-16) from IO_KEY onward. Any other code
 * does nothing.
 *
 * The call contract:
 *   - Buffer. IO_RECORD_PTR points to a buffer of at least 1000 bytes for IOGR, IOGN, IOGP and
 *     IODK: a read copies the record's data (up to 1000 bytes) into it whatever
 *     IO_RECORD_LENGTH held before, and then sets IO_RECORD_LENGTH to the record's data length;
 *     buffer bytes past that length keep what they held. For IOAR and IOCR it holds at least
 *     IO_RECORD_LENGTH bytes, which are only read. The routine cannot see the buffer's size: a
 *     smaller buffer is overrun.
 *   - Limits, refused before any file access with IO_STATUS "CRER" and IO_ERROR_CODE "0052"
 *     (nothing stored, the file's state and position unchanged): a null IO_RECORD_PTR for a
 *     request that moves data (IOGR, IOGN, IOGP, IODK, IOAR, IOCR); for IOAR and IOCR an
 *     IO_RECORD_LENGTH above 1000, an IO_COMPARE_START outside 1 .. IO_RECORD_LENGTH + 1, or an
 *     IO_KEY of fifty 0xFF bytes (NO-RECORD-KEY, which the routine reserves to mean "no
 *     record": no record is stored under it, and a record found under it reads as "NF  ").
 *   - IO_RECORD_TAG is 0..9999. A larger tag is stored modulo 10000 (10000 as 0, 12345 as
 *     2345), without a word; reads always return 0..9999.
 *   - IO_FILE_NAME is the name left-aligned and filled with spaces (not NUL bytes); the
 *     trailing spaces are not part of it. A name with a NUL byte before its trailing spaces is
 *     a name no file can have and is reported as a blank name is: as a missing file, "NF  ".
 *   - IOAR and IOCR skip the write (no write, IO_STATUS left as it was, a changed tag not
 *     stored) only when the record is the one the routine last read or stored, unchanged from
 *     IO_COMPARE_START on (same key, same data length, same data bytes; the tag is not
 *     compared), and the file still holds it so: the routine holds that record's lock (then
 *     there is no file access at all), or a look at the record as now committed, taking no
 *     lock, finds the same length and bytes (with the file closed, it is opened for the look
 *     and closed again). In every other case they write, so a change another program made
 *     meanwhile is never lost. A request that ends without a valid transfer ("NF  ", "CRER",
 *     a refusal), a delete, or IOSR of another key leaves no record to compare with; IOSR of
 *     the same key keeps it.
 *   - Waiting: a record that another program holds locked, or a file that is busy for a moment
 *     (another program writing or closing it, kvdb restore replacing it), is waited for in
 *     small steps, up to 2 seconds; only a hold past that gives "CRER" (0068 for a record lock,
 *     0005 for a busy file).
 *
 * The routine keeps its state (whether it holds the file open, the record it transferred last)
 * for the whole process, one instance shared by every caller. It is NOT re-entrant and not
 * thread-safe: call it from one thread, one request at a time.
 *
 * The end of the run: the state is made at the first request and never destroyed, so requests
 * from exit handlers (atexit) and static destructors work whenever those were registered. At the
 * first request the routine registers, with atexit, its own closing at the end of the run: a
 * file still open is closed then as IOCF closes it (SQLite folds its log back into the file,
 * and KV.DAT-wal and KV.DAT-shm go). Exit handlers run in the reverse order of their
 * registration, so a caller's handler registered before its first request runs after that
 * closing: its IOCF finds the file closed and does nothing (IO_STATUS left as it was), and any
 * other request it sends opens the file again as on a closed file. A handler registered after
 * the first request (a static object made after it) runs first and finds the file as the
 * program left it. A request that reopens the file (IOOF) after the routine's closing leaves it
 * to the end of the process, which gives up the connection and the record lock: every
 * acknowledged change is in the file, and only its log stays beside it until the next opener.
 *
 * Forked children: a fork handler, registered at the routine's first request, marks the file
 * the routine holds open as the parent's in the child. A child made by fork (a fork that runs
 * the process's fork handlers, as fork() does) while the file is open inherits that state, but the
 * file, its SQLite connection and its record lock stay the parent's: the child's exit (the
 * end-of-run closing included) closes and releases nothing, and every request the child sends (any
 * of the ten codes) is refused before any file access with IO_STATUS "CRER" and IO_ERROR_CODE
 * "0021". A child that needs the database runs a program of its own (exec), or is made while the
 * file is closed (it then opens the file as an opener of its own).
 *
 * This header is plain C so that programs in other languages can lay out the same block:
 * 108 bytes on a 64-bit build, no padding, binary numbers unsigned, most significant byte
 * first. COBOL programs include the same layout as the copybook kviortn.cpy beside this
 * header. The routine is also built as the shared library libkviortn.so.
 */
#ifndef KV_DBIO_KVIORTN_H
#define KV_DBIO_KVIORTN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
struct IO_REQUEST {
    char IO_FUNCTION[4];   /* operation code, e.g. "IOGR" */
    char IO_STATUS[4];     /* "    ", "NF  " or "CRER"; never cleared by the routine */
    char IO_FILE_NAME[30]; /* left-aligned, space-filled; read on open */
    unsigned char IO_RECORD_PTR[sizeof(void*)]; /* native address of the caller's record buffer */
    unsigned char IO_RECORD_LENGTH[3]; /* data bytes: given on a write, returned by a read */
    unsigned char IO_COMPARE_START[3]; /* first data position (from 1) compared by IOAR/IOCR */
    char IO_KEY[50];                   /* record key */
    unsigned char IO_RECORD_TAG[2];    /* record tag 0..9999 */
    char IO_ERROR_CODE[4];             /* four digits, written by a failed request only */
};
#pragma pack(pop)

/* Performs the request named by IO_FUNCTION. Always returns 0. */
int16_t KVIORTN(struct IO_REQUEST* request);

#ifdef __cplusplus
}
#endif

#endif
