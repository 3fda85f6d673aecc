#pragma once

#include <cstdint>

// The program's single pseudo-random generator, shared by every animated control. Tests seed it
// with SetRandSeed to get the same sequence on every run.

// A uniform whole number from 0 to n - 1; 0 when n is 0 or less.
int Random(int n);
// Seeds the generator from the time of day.
void Randomize();
void SetRandSeed(uint32_t seed);
uint32_t RandSeed();
