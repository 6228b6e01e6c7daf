MODE 7
10 REM ZARA Dovo transfer program: answers the link from the PC
20 REM S speed, B buffer, * command, A read, a write, c check, Q quit; only whole commands are obeyed
25 REM Replies go straight to the ACIA; * commands write to RS423 only (*FX3,3)
27 REM Listens at 19200. A framing error moves the receiver only: it hears out the rest of that byte
28 REM (~8 ms), listens at 1200 (the speed command), ignores errors until a byte or 100 ms of silence,
29 REM and is back at the agreed speed 0.5 s on whatever it is doing (a 50 ms timer event). An overrun keeps it
30 REM A command: letter, digit fields and CR, then 30 ms quiet; else read to 0.5 s of silence
31 REM A * line: at most 200 characters (after leading blanks and *s; 240 in all); longer is refused
32 REM MODE 7: room for the buffer in any mode the user left
34 REM A, a, c: drive, first, count and a check, (9*drive+3*first+7*count) MOD 65521: if it disagrees, as if damaged
39 MODE 7:BS%=8192:LL%=200:DIM buf% BS%-1,code% 750,blk% 15,tmr% 5
40 osbyte=&FFF4:osword=&FFF1:evntv=&220
41 REM *MOUNT runs under a 5 s watchdog setting ESCAPE (an empty drive never answers); in a *
42 REM command ESC from the PC is ESCAPE (*FX181,0): it ends the command with its error; so does a
43 REM byte heard at 1200 after a framing error (the speed command of a Reconnect)
50 zptr=&70:zrem=&72:zcnt=&74:zcrc=&76:ztmp=&78:zrun=&79:zres=&7A:zflag=&7B:zval=&7C:zsp=&7D:zold=&7E
55 zcur=&80:zline=&81:zhold=&82:ztmo=&83:zarm=&85:zfired=&86:zwv=&87:ztick=&89:zstar=&8A:zesc=&8B:zdone=&8C:zph=&8D:zwd=&8E:ulacopy=&282
56 REM A bad escape code (ESC 2 too) or a byte past the sectors: read to 0.5 s of silence, into the CRC
57 REM Read on: zesc bytes owed to an escape (1 its code, 3 or 2 of a run), zdone its end seen
58 REM A framing error: the receiver hears the byte out at the agreed speed, each frame read and dropped
60 FOR pass%=0 TO 2 STEP 2:P%=code%
70 [OPT pass%
80 .crcb EOR zcrc+1:STA zcrc+1:LDX #8
90 .cb1 ASL zcrc:ROL zcrc+1:BCC cb2:LDA zcrc:EOR #&AF:STA zcrc
100 .cb2 DEX:BNE cb1:RTS
110 .drain LDA #&80:LDX #&FD:LDY #&FF:JSR osbyte:CPX #191:BCC drain:RTS
120 .emit STA ztmp:JSR crcb
130 .em1 LDA &FE08:AND #2:BEQ em1:LDA ztmp:STA &FE09:RTS
135 .sendA STA ztmp:JSR drain:JMP em1
140 .enc JSR drain:LDA #0:STA zcrc:STA zcrc+1
150 .el LDA zrem:ORA zrem+1:BNE e1:LDA #27:JSR emit:LDA #3:JMP emit
160 .e1 LDY #0:LDA (zptr),Y:STA zval:LDY #1
170 .e2 CPY #255:BEQ e3:LDA zrem+1:BNE e2a:CPY zrem:BCS e3
180 .e2a LDA (zptr),Y:CMP zval:BNE e3:INY:JMP e2
190 .e3 STY zrun:TYA:CLC:ADC zptr:STA zptr:BCC e4:INC zptr+1
200 .e4 SEC:LDA zrem:SBC zrun:STA zrem:BCS e5:DEC zrem+1
210 .e5 LDA zrun:CMP #4:BCC e6
220 LDA #27:JSR emit:LDA #0:JSR emit:LDA zrun:JSR emit:LDA zval:JSR emit:JMP el
230 .e6 LDA zval:CMP #27:BNE e7:JSR emit:LDA #1
240 .e7 JSR emit:DEC zrun:BNE e6:JMP el
250 .getb LDA #&81:LDX ztmo:LDY ztmo+1:JSR osbyte:BCS gto:TXA:RTS
260 .gto LDA zres:BNE gt1:LDA #5:STA zres
265 .gt1 LDX zsp:TXS:RTS
270 .getcc JSR getb:PHA:JSR crcb:PLA:RTS
280 .store LDY zcnt+1:CPY zrem+1:BCC st1:BNE over:LDY zcnt:CPY zrem:BCS over
290 .st1 LDY #0:STA (zptr),Y:INC zptr:BNE st2:INC zptr+1
300 .st2 INC zcnt:BNE st3:INC zcnt+1
310 .st3 RTS
315 .over LDX zsp:TXS:JMP dbad
320 .dec TSX:STX zsp:LDA #0:STA zcrc:STA zcrc+1:STA zcnt:STA zcnt+1:STA zres:STA zdone
330 .dl LDX #0:STX zesc:JSR getcc:CMP #27:BNE ds
340 INC zesc:JSR getcc:CMP #0:BEQ drun:CMP #1:BEQ desc:CMP #3:BEQ dend:BNE dbad
342 .desc LDA #27
344 .ds JSR store:JMP dl
346 .drun LDX #3:STX zesc:JSR getcc:STA zrun:DEC zesc:JSR getcc:STA zval
348 .dr1 LDA zrun:BEQ dl:LDA zval:JSR store:DEC zrun:JMP dr1
350 .dbad LDA #0:STA zdone
351 .dbd2 LDA #4:STA zres:LDA #0:STA zesc:STA zph
352 .skp LDA #50:LDX zph:BEQ sk0:LDA #190:LDX zdone:BEQ sk0:LDA #19
353 .sk0 STA ztmo:LDA #0:STA ztmo+1:JSR getcc:LDX zesc:BNE sk1:CMP #27:BNE skp:INC zesc:BNE skp
354 .sk1 LDY #0:STY zesc:DEX:BNE sk2:CMP #0:BNE sk3:LDY #3:STY zesc:BNE skp
355 .sk3 CMP #1:BEQ skp:LDY #1:STY zdone:BNE skp
356 .sk2 DEX:BEQ skp:LDY #2:STY zesc:BNE skp
360 .dend RTS
365 .skip TSX:STX zsp:LDA #1:STA zdone:BNE dbd2
367 .hush TSX:STX zsp:LDA #1:STA zph:BNE skp
410 .rawcrc LDA #0:STA zcrc:STA zcrc+1
420 .rc1 LDA zrem:ORA zrem+1:BEQ rc3:LDY #0:LDA (zptr),Y:JSR crcb
430 INC zptr:BNE rc2:INC zptr+1
440 .rc2 LDA zrem:BNE rc2a:DEC zrem+1
450 .rc2a DEC zrem:JMP rc1
460 .rc3 RTS
470 .ev PHP:CMP #7:BNE ev5:PHA:TXA:AND #8:BEQ evp:LDA zhold:BNE evp:LDA zcur:CMP zline:BNE evl
471 TXA:PHA:TYA:PHA:LDY #12:LDA zline:CMP #&64:BNE w1:LDY #11
472 .w1 CMP #&52:BNE w2:LDY #9
473 .w2 CMP #&76:BNE w3:LDY #6
474 .w3 LDX #86
475 .w5 LDA &FE08:LSR A:BCC w6:LDA &FE09
476 .w6 DEX:BNE w5:DEY:BNE w3:PLA:TAY:PLA:TAX:LDA zline:AND #&47:ORA #8:BNE evs
477 .evl LDA zline
478 .evs STA zcur:STA &FE10:STA ulacopy:LDA #1:STA zhold:LDA #10:STA ztick
479 .evp PLA
480 .evo PLP:JMP (zold)
481 .ev5 CMP #5:BNE evo:PHA:TXA:PHA:TYA:PHA:LDA &EF:PHA:LDA &F0:PHA:LDA &F1:PHA
482 LDA #4:LDX #tmr% AND 255:LDY #tmr% DIV 256:JSR osword:LDA ztick:BEQ t1:DEC ztick:BNE t0
483 LDA zline:STA zcur:STA &FE10:STA ulacopy:LDA #0:STA zhold:BEQ t1
484 .t0 LDA zstar:BEQ t1:LDA zcur:CMP zline:BEQ t1:LDA #&80:LDX #&FE:LDY #&FF:JSR osbyte:TXA:BNE esc
485 .t1 LDA zarm:BEQ ev5r:DEC zwd:BNE ev5r:LDA #0:STA zarm:INC zfired
486 .esc LDA #&7D:JSR osbyte
487 .ev5r PLA:STA &F1:PLA:STA &F0:PLA:STA &EF:PLA:TAY:PLA:TAX:JMP evp
488 .osw LDA #&72:PHA:PHP:JMP (zwv)
489 .oswp LDA #&72:JMP osword
490 .back SEI:LDA zline:STA zcur:STA &FE10:STA ulacopy:LDA #0:STA zhold:STA ztick:CLI:RTS
495 ]:NEXT
500 CR$=CHR$13:RM$="-----BBC-----PC-----":EM$="-----BBCerror1-----PC-----"
510 ?ztick=0:?zstar=0:?zhold=0:?zcur=&40:?zline=&40:?zold=?evntv:?(zold+1)=?(evntv+1):indisc%=0:pb%=-1
512 ?zarm=0:?zfired=0:wv%=?&20C+256*?&20D:ow%=oswp:?zwv=(wv%+3)AND255:zwv?1=(wv%+3)DIV256
514 REM The OS's OSWORD entry starts PHA PHP SEI: entered after those, ADFS's sector call runs with IRQs on
516 IF ?wv%=&48 AND wv%?1=8 AND wv%?2=&78 THEN ow%=osw
520 ?evntv=ev AND 255:?(evntv+1)=ev DIV 256
530 *FX7,8
540 *FX8,8
550 *FX181,1
560 *FX204,0
570 *FX14,7
575 *FX14,5
577 !tmr%=-5:tmr%?4=&FF:A%=4:X%=tmr% AND 255:Y%=tmr% DIV 256:CALL osword
580 VDU 15:CLS:PRINT "ZARA Dovo transfer program":PRINT "Listening at 19200 baud; press ESCAPE to stop"
590 *FX21,1
600 *FX2,1
610 *FX3,3
620 ON ERROR GOTO 2000
1000 c%=pb%:pb%=-1:IF c%<0 THEN c%=INKEY(10):?zhold=0
1015 IF c%<0 THEN 1000
1020 IF c%=66 THEN IF FNnum=0 THEN IF FNquiet THEN PROCsend(STR$BS%+CR$):GOTO 1000
1030 IF c%=42 THEN PROCstar:GOTO 1000
1040 IF c%=65 THEN PROCread:GOTO 1000
1050 IF c%=97 THEN PROCwrite:GOTO 1000
1060 IF c%=99 THEN PROCcheck:GOTO 1000
1070 IF c%=83 THEN PROCspeed:GOTO 1000
1080 IF c%=81 THEN IF FNquiet THEN PROCquit:END
1090 IF c%=27 THEN c%=INKEY(50):GOTO 1000
1100 GOTO 1000
2000 s%=?zstar:?zstar=0:w%=?zfired:?zarm=0:?zfired=0:IF w% OR ERR=17 THEN OSCLI "FX126"
2002 OSCLI "FX181,1":OSCLI "FX3,3":IF ERR=17 AND w%=0 AND s%=0 THEN PROCquit:PRINT "Stopped":END
2005 IF indisc% THEN indisc%=0:PROCsend(CHR$27+CHR$2):GOTO 1000
2010 IF s%=0 THEN 1000
2020 e$="":p%=(!&FD AND &FFFF)+1:IF ?p% THEN REPEAT e$=e$+CHR$?p%:p%=p%+1:UNTIL ?p%=0 OR LEN e$>250
2025 IF w% THEN e$="Drive not ready (no answer in 5 s)"
2030 PROCerr(e$):GOTO 1000
3000 DEF PROCsend(s$):LOCAL i%:FOR i%=1 TO LEN s$:A%=ASC MID$(s$,i%,1):CALL sendA:NEXT:ENDPROC
3004 DEF PROCerr(e$):LOCAL n%,ok%,c%:PROCsend(EM$+CR$):REPEAT n%=n%+1:c%=INKEY(300):ok%=(c%=ASC MID$(EM$,n%,1)):UNTIL NOT ok% OR n%=26
3006 IF ok% THEN PROCsend(e$) ELSE IF c%>=0 THEN pb%=c%
3008 ENDPROC
3010 DEF FNnum:LOCAL c%,v%,k%:REPEAT c%=INKEY(300):IF c%>=48 AND c%<=57 THEN k%=k%+1:IF k%<9 THEN v%=v%*10+c%-48
3020 UNTIL c%<48 OR c%>57:IF c%<>13 OR k%>8 THEN v%=-1:IF c%>=0 THEN PROCsilence
3030 =v%
3032 DEF PROCsilence:REPEAT UNTIL INKEY(50)<0:ENDPROC
3034 DEF FNquiet:IF INKEY(3)<0 THEN =TRUE
3036 PROCsilence:=FALSE
3040 DEF FNcmd:d%=FNnum:IF d%<0 THEN =FALSE
3050 s%=FNnum:IF s%<0 THEN =FALSE
3060 n%=FNnum:IF n%<0 THEN =FALSE
3062 h%=FNnum:IF h%<0 THEN =FALSE
3064 IF h%<>(9*d%+3*s%+7*n%) MOD 65521 THEN PROCsilence:=FALSE
3070 =FNquiet
3080 DEF FNdisc(c%):IF n%<1 OR n%>BS% DIV 256 OR d%>7 THEN =&FF
3090 blk%!1=buf%:blk%?3=&FF:blk%?4=&FF:blk%?0=0:blk%?5=c%:blk%?6=d%*32+(s% DIV 65536 AND 31)
3100 blk%?7=s% DIV 256 AND 255:blk%?8=s% AND 255:blk%?9=n%:blk%?10=0
3110 X%=blk% AND 255:Y%=blk% DIV 256:indisc%=1:CALL ow%:indisc%=0
3120 =blk%?0
3130 DEF PROCptr(r%):?zptr=buf% AND 255:?(zptr+1)=buf% DIV 256:?zrem=r% AND 255:?(zrem+1)=r% DIV 256:?ztmo=&2C:ztmo?1=1:ENDPROC
3140 DEF FNcrc=?zcrc+256*?(zcrc+1)
3150 DEF PROCread:IF NOT FNcmd THEN ENDPROC
3160 IF FNdisc(8) THEN PROCsend(CHR$27+CHR$2):ENDPROC
3170 PROCptr(n%*256):CALL enc:PROCsend(STR$FNcrc+CR$):ENDPROC
3180 DEF PROCcheck:IF NOT FNcmd THEN ENDPROC
3190 IF FNdisc(8) THEN PROCsend(CHR$27+CHR$2):ENDPROC
3200 PROCptr(n%*256):CALL rawcrc:PROCsend(STR$FNcrc+CR$):ENDPROC
3210 DEF PROCwrite:IF NOT FNcmd THEN ENDPROC
3220 IF n%<1 OR n%>BS% DIV 256 THEN PROCsend(CHR$27+CHR$2):ENDPROC
3230 PROCsend(RM$+CR$):PROCptr(n%*256):CALL dec:r%=?zres
3235 REM A block that does not decode was read to silence: its CRC makes the PC send it again. Then
3236 REM its rest is dropped, escapes followed, to 190 ms of quiet after its end (the PC reads a reply
3237 REM to 200 ms of silence before it sends) or 1.9 s of quiet (a PC giving a block up drains 2 s)
3240 IF r%=0 AND ?zcnt+256*?(zcnt+1)<>n%*256 THEN CALL skip:r%=4
3250 IF r%=5 AND ?zcnt+256*?(zcnt+1)=n%*256 THEN ?zdone=1
3255 IF r%<>0 THEN PROCsend(STR$FNcrc+CR$):CALL hush:ENDPROC
3260 c%=FNcrc:IF FNdisc(&A) THEN PROCsend(CHR$27+CHR$2):ENDPROC
3270 PROCsend(STR$c%+CR$):ENDPROC
3280 DEF PROCstar:LOCAL c$,c%,k%:REPEAT c%=INKEY(300):IF c%>=0 AND c%<>13 THEN k%=k%+1:IF c%>=32 AND k%<241 THEN c$=c$+CHR$c%
3290 UNTIL c%=13 OR c%<0 OR k%>240:IF c%<0 THEN ENDPROC
3291 IF k%>240 THEN PROCsilence:PROCerr("Line too long"):ENDPROC
3292 IF NOT FNquiet THEN ENDPROC
3293 p%=1:REPEAT q%=ASC MID$(c$,p%,1):p%=p%-(q%=32 OR q%=42):UNTIL q%<>32 AND q%<>42
3294 IF LEN c$-p%>=LL% THEN PROCerr("Line too long"):ENDPROC
3295 w%=(ASC MID$(c$,p%,1) AND &DF)=77 AND (ASC MID$(c$,p%+1,1) AND &DF)=79 AND (ASC MID$(c$,p%+2,1) AND &DF)=85
3296 IF w% THEN ?zwd=100:?zfired=0:?zarm=1
3300 ?zstar=1:OSCLI "FX181,0":OSCLI c$:OSCLI "FX181,1":?zarm=0:?zstar=0:OSCLI "FX3,3":PROCsend(RM$+CR$):ENDPROC
3305 REM The count back to the agreed speed stops while a speed command is read; back sets the speed
3310 DEF PROCspeed:LOCAL v%,u%,t%:?ztick=0:v%=FNnum:IF v%<0 THEN CALL back:ENDPROC
3315 IF NOT FNquiet THEN CALL back:ENDPROC
3320 IF v%=19200 THEN u%=&40 ELSE IF v%=9600 THEN u%=&64 ELSE IF v%=4800 THEN u%=&52 ELSE IF v%=2400 THEN u%=&76 ELSE IF v%=1200 THEN u%=&49
3330 IF u% THEN ?zline=u%
3340 CALL back:IF u%=0 THEN ENDPROC
3345 REM The PC switches its port 10 ms after the command's last byte: answer well after
3350 t%=TIME:REPEAT UNTIL TIME>t%+10:PROCsend(RM$+CR$):ENDPROC
3360 DEF PROCquit:OSCLI "FX13,7":OSCLI "FX13,5":?evntv=?zold:?(evntv+1)=?(zold+1):OSCLI "FX2,0":OSCLI "FX3,0":ENDPROC
