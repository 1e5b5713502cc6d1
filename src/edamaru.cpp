// edamaru: draws a Pythagoras tree of the order the user types, generation by generation.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/timing.h"

void edamaru(double x, double y, double nagasa, double kakudo, short jisuu);
void stop();
void ginit();
short input();
void tryagain();

// 1 while a prompt waits for the keyboard (the STOP key then does nothing), 0 otherwise.
// Written by the main flow with one store, read by `stop`, which can run between any two steps.
volatile short carry = 0;

// The STOP key's handler that was in place when the program started.
interrupt_routine oldfunc;

int main()
{
    double x = 367.0;
    double y = 300.0;
    double nagasa = 95.0;
    double kakudo = 90.0;
    short jisuu;

    oldfunc = getvect(6);
    setvect(6, stop);
    ginit();
    for (;;) {
        carry = 1;
        jisuu = input();
        carry = 0;
        edamaru(x, y, nagasa, kakudo, jisuu);
        carry = 1;
        tryagain();
        carry = 0;
    }
}

// The STOP key's interrupt routine. While a prompt waits it drops the key press; otherwise it
// abandons whatever is under way and ends the program.
void stop()
{
    if (carry == 1) {
        return;
    }
    setvect(6, oldfunc);
    closegraph();
    rewind(stdin);
    delay(500);
    rewind(stdin);
    exit(1);
}

// Draws one square of the tree and, on the legs of the right triangle above it, its two
// subtrees: the first turned 45 degrees left, the second 45 degrees right. `jisuu` is the
// order still to draw and the square's colour.
void edamaru(double x, double y, double nagasa, double kakudo, short jisuu)
{
    // Kept as written: pi to six decimals (3.141592 / 180), not the exact value. At orders 1 to
    // 15 it changes no pixel: every line's end points come out as with the exact value.
    double rd = 0.01745328888888889;
    double r2_nagasa = sqrt(2.0) * nagasa;
    double nagasa_r2 = nagasa / sqrt(2.0);
    double xr;
    double yr;
    int i;

    if (jisuu == 0) {
        return;
    }
    setcolor(jisuu);
    for (i = 1; i <= 4; i++) {
        kakudo = fmod(kakudo + 90.0, 360.0);
        xr = nagasa * cos(rd * kakudo);
        yr = nagasa * sin(rd * kakudo);
        // Kept on purpose: the 0.1 bias before truncation, so that a coordinate lying just
        // below a whole number is not drawn one pixel short.
        line((short)(x + 0.1), (short)(y + 0.1), (short)(x + xr + 0.1), (short)(y - yr + 0.1));
        x = x + xr;
        y = y - yr;
    }
    edamaru(x + cos(rd * (kakudo + 45.0)) * r2_nagasa, y - sin(rd * (kakudo + 45.0)) * r2_nagasa,
            nagasa_r2, kakudo + 45.0, jisuu - 1);
    edamaru(x + cos(rd * (kakudo - 45.0)) * nagasa_r2, y - sin(rd * (kakudo - 45.0)) * nagasa_r2,
            nagasa_r2, kakudo - 45.0, jisuu - 1);
}

void ginit()
{
    int gd = 0;
    int gm;

    registerfarbgidriver(PC98_driver_far);
    initgraph(&gd, &gm, "");
}

// Asks for the order on the text screen until the reply is 1 to 15.
short input()
{
    char inp[50];
    long jisuu;

    for (;;) {
        clrscr();
        clearviewport();
        // "枝の次数を入力せよ？（１５以下）" in Shift-JIS.
        cprintf("\x8e\x7d\x82\xcc\x8e\x9f\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb9"
                "\x82\xe6\x81\x48\x81\x69\x82\x50\x82\x54\x88\xc8\x89\xba\x81\x6a");
        gets(inp);
        jisuu = atol(inp);
        if (jisuu >= 1 && jisuu <= 15) {
            return (short)jisuu;
        }
    }
}

// Asks on the graphics screen whether to draw again; returns only on a yes key.
void tryagain()
{
    char retry;

    setcolor(14);
    // "もう一度やりますか？(y-n)" in Shift-JIS.
    outtextxy(340, 0, "\x82\xe0\x82\xa4\x88\xea\x93\x78\x82\xe2\x82\xe8\x82\xdc\x82\xb7"
                      "\x82\xa9\x81\x48(y-n)");
    printf("\a\a\a");
    retry = (char)getch();
    // 0xDD is the half-width katakana N that the Y key gives in kana mode.
    if (retry == 'Y' || retry == 'y' || (unsigned char)retry == 0xDD) {
        return;
    }
    closegraph();
    exit(1);
}
