      *> IO-REQUEST, the request block of the database routine KVIORTN,
      *> the same 108 bytes as struct IO_REQUEST in kviortn.h (64-bit
      *> build). Include it with COPY "kviortn.cpy" (cobc -I to this
      *> directory) and call CALL "KVIORTN" USING IO-REQUEST; link with
      *> -lkviortn. The call contract is in kviortn.h. In short:
      *>   - IO-FILE-NAME: left-aligned, filled with spaces (a low-value
      *>     before the trailing spaces names no file: "NF  ").
      *>   - IO-RECORD-PTR: SET it TO ADDRESS OF a buffer of at least
      *>     1000 bytes for IOGR, IOGN, IOGP and IODK, and of at least
      *>     IO-RECORD-LENGTH bytes for IOAR and IOCR.
      *>   - IOAR and IOCR: IO-RECORD-LENGTH 0 to 1000, IO-COMPARE-START
      *>     1 to IO-RECORD-LENGTH + 1, IO-KEY not all X"FF"; otherwise
      *>     IO-STATUS "CRER" and IO-ERROR-CODE "0052", nothing done.
      *>   - IO-RECORD-TAG 0 to 9999; a larger tag is stored modulo 10000.
       01 IO-REQUEST.
          05 IO-FUNCTION       PIC X(4).
          05 IO-STATUS         PIC X(4).
             88 IO-DONE        VALUE SPACES.
             88 IO-NOT-FOUND   VALUE "NF  ".
             88 IO-FAILED      VALUE "CRER".
          05 IO-FILE-NAME      PIC X(30).
          05 IO-RECORD-PTR     USAGE POINTER.
          05 IO-RECORD-LENGTH  PIC X(3) COMP-X.
          05 IO-COMPARE-START  PIC X(3) COMP-X.
          05 IO-KEY.
             10 IO-KEY-GROUP   PIC X(16).
             10 IO-KEY-NAME    PIC X(8).
             10 FILLER         PIC X(26).
          05 IO-RECORD-TAG     PIC X(2) COMP-X.
          05 IO-ERROR-CODE     PIC X(4).
