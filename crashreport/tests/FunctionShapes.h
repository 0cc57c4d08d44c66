#pragma once
// Functions of known shapes for the function parser's tests, built at the tests' own
// optimisation in a unit of their own, so that the compiler cannot fold them into their
// callers. The callees stand apart so each case of the switch is known by its call.
extern "C" {
int ShapeSwitch(int selector, int value);  // a switch over a jump table
int ShapeLoop(int count);                  // a loop calling out each time
int ShapeTailCall(int value);              // ends in a jump to another function
int ShapeCaseA(int);
int ShapeCaseB(int);
int ShapeCaseC(int);
int ShapeCaseD(int);
int ShapeCaseE(int);
int ShapeCaseF(int);
int ShapeCaseG(int);
int ShapeTailTarget(int);
}
