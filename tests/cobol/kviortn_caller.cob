      *> A program in another language calling the database routine with
      *> the request block of the copybook kviortn.cpy: open, add a
      *> record, read it back, and check status, length, tag and data;
      *> then an add under the reserved key, which is refused.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. KVCALLER.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY "kviortn.cpy".
       01 RECORD-BUFFER        PIC X(1000).
       01 FAILURES             PIC 9(4) VALUE 0.
       PROCEDURE DIVISION.
           IF LENGTH OF IO-REQUEST NOT = 108
              DISPLAY "request block of " LENGTH OF IO-REQUEST " bytes"
              ADD 1 TO FAILURES
           END-IF
           MOVE SPACES TO IO-REQUEST
           MOVE SPACES TO RECORD-BUFFER
           MOVE "KV.DAT" TO IO-FILE-NAME
           SET IO-RECORD-PTR TO ADDRESS OF RECORD-BUFFER
           MOVE 1000 TO IO-RECORD-LENGTH
           MOVE 1 TO IO-COMPARE-START
           MOVE 0 TO IO-RECORD-TAG

           MOVE "IOOF" TO IO-FUNCTION
           CALL "KVIORTN" USING IO-REQUEST
           IF NOT IO-DONE
              DISPLAY "open failed: [" IO-STATUS "]"
              ADD 1 TO FAILURES
           END-IF

           MOVE "COBOL GROUP" TO IO-KEY-GROUP
           MOVE "REC1" TO IO-KEY-NAME
           MOVE "FROM COBOL!" TO RECORD-BUFFER
           MOVE 11 TO IO-RECORD-LENGTH
           MOVE 4242 TO IO-RECORD-TAG
           MOVE "IOAR" TO IO-FUNCTION
           CALL "KVIORTN" USING IO-REQUEST
           IF IO-STATUS NOT = SPACES OR RETURN-CODE NOT = 0
              DISPLAY "add failed: [" IO-STATUS "] " IO-ERROR-CODE
              ADD 1 TO FAILURES
           END-IF

           MOVE SPACES TO RECORD-BUFFER
           MOVE 1000 TO IO-RECORD-LENGTH
           MOVE 0 TO IO-RECORD-TAG
           MOVE "IOGR" TO IO-FUNCTION
           CALL "KVIORTN" USING IO-REQUEST
           IF IO-STATUS NOT = SPACES
              DISPLAY "read failed: [" IO-STATUS "] " IO-ERROR-CODE
              ADD 1 TO FAILURES
           END-IF
           IF IO-RECORD-LENGTH NOT = 11
              DISPLAY "length read back: " IO-RECORD-LENGTH
              ADD 1 TO FAILURES
           END-IF
           IF IO-RECORD-TAG NOT = 4242
              DISPLAY "tag read back: " IO-RECORD-TAG
              ADD 1 TO FAILURES
           END-IF
           IF RECORD-BUFFER(1:11) NOT = "FROM COBOL!"
              OR RECORD-BUFFER(12:) NOT = SPACES
              DISPLAY "data read back: [" RECORD-BUFFER(1:20) "]"
              ADD 1 TO FAILURES
           END-IF

      *> The reserved key is refused, and nothing is stored under it.
           MOVE ALL X"FF" TO IO-KEY
           MOVE 11 TO IO-RECORD-LENGTH
           MOVE "IOAR" TO IO-FUNCTION
           CALL "KVIORTN" USING IO-REQUEST
           IF NOT IO-FAILED OR IO-ERROR-CODE NOT = "0052"
              DISPLAY "reserved key: [" IO-STATUS "] " IO-ERROR-CODE
              ADD 1 TO FAILURES
           END-IF

           MOVE "IOCF" TO IO-FUNCTION
           CALL "KVIORTN" USING IO-REQUEST
           IF FAILURES = 0
              DISPLAY "COBOL caller: all checks passed"
              MOVE 0 TO RETURN-CODE
           ELSE
              MOVE 1 TO RETURN-CODE
           END-IF
           STOP RUN.
