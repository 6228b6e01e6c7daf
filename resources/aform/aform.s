; Aform: lays down the tracks of an ADFS floppy with the machine's 1770 disc
; controller and writes a blank free-space map and an empty root directory.
;
; Loaded at &2FB3 by a short BASIC loader that reads it from the serial port
; and calls its first byte. It works on a Master 128 (1770 at &FE24/&FE28) and
; on a Model B or B+ fitted with the 1770 interface (&FE80/&FE84); without a
; 1770 it says so and returns. The user picks the drive and the size (S 160K,
; M 320K, L 640K) on the BBC itself.
;
; 6502 only (no 65C02 opcodes), so it runs on every machine.

        .setcpu "6502"

OSRDRM  = $FFB9
OSRDCH  = $FFE0
OSASCI  = $FFE3
OSNEWL  = $FFE7
OSWRCH  = $FFEE
OSWORD  = $FFF1
OSBYTE  = $FFF4
OSCLI   = $FFF7
NMIVEC  = $0D00

TRACKBUF = $4700                ; one track's Write Track stream
TRACKLEN = 7168                 ; more than a track holds at 300 rpm
CATBUF  = $6400                 ; sectors 0 to 6 of the new disc
SECTOR_STREAM = 340             ; bytes fed per sector
GAP1    = 60

; zero page the BASIC user area leaves free
ptr     = $70
ntracks = $72
nsides  = $73
track   = $74
side    = $75
drive   = $76
latch0  = $77                   ; latch value selecting the drive, side 0
sidebit = $78                   ; latch bit for side 1
nmiid   = $79
total   = $7A                   ; 2 bytes: sectors on the disc
tmp     = $7C
count   = $7D                   ; 2 bytes
status  = $7F

        .segment "CODE"

        .export entry
entry:  jsr print
        .byte 22, 7, "Aform - ADFS floppy formatter", 13, 13, 0
        jsr findfdc
        bcc havefdc
        jsr print
        .byte "No 1770 disc controller found", 13, 0
        rts

havefdc:
        jmp askdrive
cancel1:
        jmp cancel
askdrive:
        jsr print
        .byte "Drive to format (0 or 1) ? ", 0
askdrv: jsr getkey
        bcs cancel1
        cmp #'0'
        beq drv
        cmp #'1'
        bne askdrv
drv:    jsr OSWRCH
        and #1
        sta drive
        jsr OSNEWL

        jsr print
        .byte "Size: S (160K), M (320K), L (640K) ? ", 0
asksz:  jsr getkey
        bcs cancel1
        and #$DF                ; upper case
        ldx #0
szfind: cmp sizekeys,x
        beq szok
        inx
        cpx #3
        bne szfind
        beq asksz
szok:   jsr OSWRCH
        lda sizetracks,x
        sta ntracks
        lda sizesides,x
        sta nsides
        lda sizetotlo,x
        sta total
        lda sizetothi,x
        sta total+1
        jsr OSNEWL

        jsr print
        .byte "Everything on that disc will be lost.", 13, "Format it (Y/N) ? ", 0
askyes: jsr getkey
        bcs cancel
        and #$DF
        cmp #'Y'
        beq go
        cmp #'N'
        bne askyes
cancel: jsr print
        .byte 13, "Not formatted", 13, 0
        rts

go:     jsr OSWRCH
        jsr OSNEWL
        ldx #<cmdfadfs          ; ADFS selected without touching the disc
        ldy #>cmdfadfs
        jsr OSCLI
        jsr buildstream
        jsr layout
        bcs failed
        jsr writecat
        bcs failed
        lda drive
        ora #'0'
        sta cmdmountd
        ldx #<cmdmount          ; ADFS reads the new map and root
        ldy #>cmdmount
        jsr OSCLI
        jsr print
        .byte 13, "Format complete", 13, 0
        rts
failed: jsr print
        .byte 13, "Format failed", 13, 0
        rts

; Reads a key; carry set when ESCAPE was pressed (acknowledged here).
getkey: jsr OSRDCH
        bcc gk1
        lda #$7E
        jsr OSBYTE
        sec
gk1:    rts

; Prints the zero-ended text that follows the JSR, then returns behind it.
print:  pla
        sta ptr
        pla
        sta ptr+1
        ldy #0
pr1:    inc ptr
        bne pr2
        inc ptr+1
pr2:    lda (ptr),y
        beq pr3
        jsr OSASCI
        jmp pr1
pr3:    lda ptr+1
        pha
        lda ptr
        pha
        rts

; Prints A as a decimal number (0 to 255).
printdec:
        ldx #0
pd100:  cmp #100
        bcc pd10
        sbc #100
        inx
        bne pd100
pd10:   pha
        txa
        beq pd10b
        ora #'0'
        jsr OSWRCH
pd10b:  pla
        ldx #0
pd10c:  cmp #10
        bcc pd1
        sbc #10
        inx
        bne pd10c
pd1:    pha
        txa
        ora #'0'
        jsr OSWRCH
        pla
        ora #'0'
        jmp OSWRCH

; --- the controller -------------------------------------------------------
; Finds the 1770 and patches the register addresses into the code that drives
; it. Carry clear when one was found.
findfdc:
        lda #0
        ldx #1
        jsr OSBYTE              ; X = machine: 3 and up a Master
        cpx #3
        bcc modelb
        lda #$24                ; Master: latch &FE24, registers &FE28
        ldx #$28
        ldy #$05                ; drive 0, not reset, double density
        sty latch0
        ldy #$10
        sty sidebit
        jmp patch
modelb: jsr hasadfs              ; ADFS on a B or B+ always comes with the 1770
        bcs nofdc
        lda #$80                ; B and B+: latch &FE80, registers &FE84
        ldx #$84
        ldy #$21
        sty latch0
        ldy #$04
        sty sidebit
patch:  sta plat1+1
        stx pcmd1+1
        stx pcmd2+1
        stx pst1+1
        stx pst2+1
        stx wt1+1
        stx wtdone+1
        inx
        inx
        inx
        stx pdat1+1
        stx pdat2+1
        clc
        rts
nofdc:  sec
        rts

; Carry clear when a sideways ROM's title holds "ADFS".
hasadfs:
        lda #15
        sta tmp
ha1:    ldx tmp
        lda $02A1,x             ; ROM type table: 0 = empty socket
        beq ha4
        lda #$09                ; the title starts at &8009
        sta $F6
        lda #$80
        sta $F7
        lda #0
        sta count
ha2:    ldy tmp
        jsr OSRDRM
        beq ha4                 ; end of the title
        ldx count
        cmp adfsname,x
        beq ha3
        ldx #0
        cmp adfsname
        bne ha3a
ha3:    inx
        cpx #4
        beq hafound
ha3a:   stx count
        inc $F6
        lda $F6
        cmp #$30
        bne ha2
ha4:    dec tmp
        bpl ha1
        sec
        rts
hafound:
        clc
        rts

; Writes A to the drive control latch.
setlatch:
plat1:  sta $FE24
        rts

; Issues the command in A and waits until the controller is idle; the final
; status is left in A and in status.
command:
pcmd1:  sta $FE28
        ldx #20                 ; the busy bit needs a moment to rise
cw1:    dex
        bne cw1
pst1:   lda $FE28
        lsr a
        bcs pst1
pst2:   lda $FE28
        sta status
        rts

; Lays down every track of the chosen size. Carry set on a failure.
layout: lda #$8F                ; claim the NMI from the filing systems
        ldx #$0C
        ldy #$FF
        jsr OSBYTE
        sty nmiid
        lda #$40                ; RTI: DRQ is polled, the NMI only interrupts
        sta NMIVEC
        lda drive
        beq ly0
        lda latch0
        eor #3                  ; drive 1 in place of drive 0
        sta latch0
ly0:    sei
        lda latch0
        jsr setlatch
        lda #$02                ; restore to track 0, 20 ms steps
        jsr command
        lda #0
        sta track
lytrack:
        lda track
pdat1:  sta $FE2B               ; seek target
        lda #$12
        jsr command
        and #$10
        bne lyfail
        lda #0
        sta side
lyside: lda side
        beq ly1
        lda sidebit
ly1:    ora latch0
        jsr setlatch
        jsr patchids
        jsr writetrack
        and #$44                ; lost data or write protect
        bne lyfail
        inc side
        lda side
        cmp nsides
        bne lyside
        cli                     ; let the screen show the progress
        lda #13
        jsr OSWRCH
        jsr print
        .byte "Track ", 0
        lda track
        jsr printdec
        sei
        inc track
        lda track
        cmp ntracks
        bne lytrack
        lda latch0
        jsr setlatch
        lda #$02
        jsr command
        clc
        bcc lyend
lyfail: cli
        jsr print
        .byte 13, "Cannot format track ", 0
        lda track
        jsr printdec
        sec
lyend:  php
        cli
        lda #$8F                ; hand the NMI back
        ldx #$0B
        ldy nmiid
        jsr OSBYTE
        plp
        rts

; Feeds the Write Track stream to the controller as fast as it asks for it.
writetrack:
        lda #<TRACKBUF
        sta ptr
        lda #>TRACKBUF
        sta ptr+1
        ldy #0
        lda #$F0
pcmd2:  sta $FE28
wt1:    lda $FE28
        lsr a
        bcc wtdone
        lsr a
        bcc wt1
        lda (ptr),y
pdat2:  sta $FE2B
        iny
        bne wt1
        inc ptr+1
        lda ptr+1
        cmp #>(TRACKBUF + TRACKLEN)
        bne wt1
        dec ptr+1               ; stay on the last page of gap bytes
        jmp wt1
wtdone: lda $FE28
        sta status
        rts

; The stream of one track: gap, then per sector the ID field (track, side,
; sector, size 1) and a data field of 256 bytes, then gap to the end.
buildstream:
        lda #<TRACKBUF
        sta ptr
        lda #>TRACKBUF
        sta ptr+1
        lda #$4E                ; the whole buffer starts as gap bytes
        ldx #>TRACKLEN
        ldy #0
bs0:    sta (ptr),y
        iny
        bne bs0
        inc ptr+1
        dex
        bne bs0
        lda #<(TRACKBUF + GAP1)
        sta ptr
        lda #>(TRACKBUF + GAP1)
        sta ptr+1
        ldx #0                  ; sector number
bssec:  txa
        pha
        ldx #0
bsfld:  lda sectorfield,x       ; the 84 bytes before the data
        ldy #0
        sta (ptr),y
        jsr bump
        inx
        cpx #sectorfield_len
        bne bsfld
        lda #$E5
        ldx #0
bsdat:  ldy #0
        sta (ptr),y
        jsr bump
        dex
        bne bsdat
        ldx #0
bstail: lda sectortail,x
        ldy #0
        sta (ptr),y
        jsr bump
        inx
        cpx #sectortail_len
        bne bstail
        pla
        tax
        inx
        cpx #16
        bne bssec
        rts

bump:   inc ptr
        bne bump1
        inc ptr+1
bump1:  rts

; Puts the track, side and sector numbers into the 16 ID fields.
patchids:
        lda #<(TRACKBUF + GAP1 + idoffset)
        sta ptr
        lda #>(TRACKBUF + GAP1 + idoffset)
        sta ptr+1
        ldx #0
pi1:    ldy #0
        lda track
        sta (ptr),y
        iny
        lda side
        sta (ptr),y
        iny
        txa
        sta (ptr),y
        lda ptr
        clc
        adc #<SECTOR_STREAM
        sta ptr
        lda ptr+1
        adc #>SECTOR_STREAM
        sta ptr+1
        inx
        cpx #16
        bne pi1
        rts

; --- the catalogue ---------------------------------------------------------
; A blank map (one free run from sector 7) and an empty root "$" in sectors
; 0 to 6, written with OSWORD &72. Carry set when the write failed.
writecat:
        lda #<CATBUF
        sta ptr
        lda #>CATBUF
        sta ptr+1
        lda #0
        ldx #7
        ldy #0
wc0:    sta (ptr),y
        iny
        bne wc0
        inc ptr+1
        dex
        bne wc0
        lda #7                  ; free run 0 starts at sector 7
        sta CATBUF
        lda total               ; total sectors
        sta CATBUF+252
        lda total+1
        sta CATBUF+253
        sec                     ; free run 0 is total - 7 long
        lda total
        sbc #7
        sta CATBUF+256
        lda total+1
        sbc #0
        sta CATBUF+257
        lda #3                  ; one run
        sta CATBUF+510
        lda #1                  ; master sequence number, at both ends
        sta CATBUF+512
        sta CATBUF+1786
        ldx #3
wc1:    lda hugo,x
        sta CATBUF+513,x
        sta CATBUF+1787,x
        dex
        bpl wc1
        lda #'$'
        sta CATBUF+1740         ; the root's name
        sta CATBUF+1753         ; and its title
        lda #13
        sta CATBUF+1741
        sta CATBUF+1754
        lda #>CATBUF
        jsr checksum
        sta CATBUF+255
        lda #>(CATBUF+256)
        jsr checksum
        sta CATBUF+511
        lda drive               ; drive in the top three bits of the address
        asl a
        asl a
        asl a
        asl a
        asl a
        sta owblock+6
        ldx #<owblock
        ldy #>owblock
        lda #$72
        jsr OSWORD
        lda owblock
        cmp #1                  ; carry set unless the result is 0
        rts

; The map checksum of the page whose high byte is in A: 255 plus bytes 254
; down to 0 with the carry chained, the last carry dropped.
checksum:
        sta ptr+1
        lda #0
        sta ptr
        ldy #254
        lda #255
        clc
cs1:    adc (ptr),y             ; DEY and BNE leave the carry alone
        dey
        bne cs1
        adc (ptr),y             ; byte 0
        rts

; --- data --------------------------------------------------------------------
sizekeys:   .byte "SML"
sizetracks: .byte 40, 80, 80
sizesides:  .byte 1, 1, 2
sizetotlo:  .byte <640, <1280, <2560
sizetothi:  .byte >640, >1280, >2560

hugo:   .byte "Hugo"
adfsname:
        .byte "ADFS"
cmdfadfs:
        .byte "FADFS", 13
cmdmount:
        .byte "MOUNT "
cmdmountd:
        .byte "0", 13

owblock:
        .byte 0                 ; controller; the result comes back here
        .word CATBUF, $FFFF     ; buffer in the I/O processor
        .byte $0A               ; write
        .byte 0, 0, 0           ; drive and sector 0, most significant first
        .byte 7                 ; sectors 0 to 6
        .byte 0, 0, 0, 0, 0, 0

; What precedes a sector's data in the stream; the three bytes at idoffset
; are the track, side and sector, patched in per track.
sectorfield:
        .res 12, $00
        .byte $F5, $F5, $F5, $FE
idoffset = * - sectorfield
        .byte 0, 0, 0, 1, $F7
        .res 22, $4E
        .res 12, $00
        .byte $F5, $F5, $F5, $FB
sectorfield_len = * - sectorfield
sectortail:
        .byte $F7
        .res 24, $4E
sectortail_len = * - sectortail
