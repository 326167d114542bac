/* KVIORTN, the database I/O routine: the only code that touches the maintenance database.
 *
 * A caller fills an IO_REQUEST with a four-character operation code, the file name, the address
 * of its record buffer and a key, and calls KVIORTN once per operation; the outcome comes back
 * in IO_STATUS: four spaces success, "NF  " not found / no further record / file missing,
 * "CRER" failure (IO_ERROR_CODE then holds four digits saying which).
 *
 * Operation codes: IOOF open and keep open, IOCF close, IOGR read by key, IOGN read next,
 * IOGP read previous, IOSR position at the first key not less than IO_KEY, IODR delete by key,
 * IOAR add (write, or rewrite when the key exists), IOCR change (rewrite, or write when the key
 * is missing), IODK delete the key group (key bytes 1-16) from IO_KEY onward. Any other code
 * does nothing.
 *
 * The routine keeps its state (whether it holds the file open, the record it transferred last)
 * for the whole process, one instance shared by every caller. It is NOT re-entrant and not
 * thread-safe: call it from one thread, one request at a time.
 *
 * This header is plain C so that programs in other languages can lay out the same block:
 * 108 bytes on a 64-bit build, no padding, binary numbers unsigned, most significant byte
 * first. The routine is also built as the shared library libkviortn.so.
 */
#ifndef KV_DBIO_KVIORTN_H
#define KV_DBIO_KVIORTN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
struct IO_REQUEST {
    char IO_FUNCTION[4];                        /* operation code, e.g. "IOGR" */
    char IO_STATUS[4];                          /* "    ", "NF  " or "CRER"; never cleared by the routine */
    char IO_FILE_NAME[30];                      /* left-aligned, space-filled; read when the routine opens */
    unsigned char IO_RECORD_PTR[sizeof(void*)]; /* native address of the caller's record buffer */
    unsigned char IO_RECORD_LENGTH[3];          /* data bytes: given on a write, returned by a read */
    unsigned char IO_COMPARE_START[3];          /* first data position (from 1) compared by IOAR/IOCR */
    char IO_KEY[50];                            /* record key */
    unsigned char IO_RECORD_TAG[2];             /* record tag 0..9999 */
    char IO_ERROR_CODE[4];                      /* four digits, written by a failed request only */
};
#pragma pack(pop)

/* Performs the request named by IO_FUNCTION. Always returns 0. */
int16_t KVIORTN(struct IO_REQUEST* request);

#ifdef __cplusplus
}
#endif

#endif
