#pragma once

#include "engine/fx/FxUnit.h"

// The heaviest settings of each effect kind (most voices, stages, sections, longest lines), shared by the effect
// benchmarks and the rendered-reference tests.
inline const vx::FxSlotValues kHeavySlotValues[vx::kFxKindCount] = {
    {},
    { 18.0f, 0.3f, 0.0f, 0.5f, -6.0f },         // SATURA, tanh law
    { 0.9f, 6.0f, 30.0f, 0.5f, 1.0f },          // ESPACIO
    { 3.0f, 0.7f, 0.8f, -0.3f, 1.0f },          // ECO
    { 0.6f, 0.7f, 3.0f, 18.0f, 1.0f },          // CHORUS, four voices
    { 0.3f, 0.8f, 0.8f, 4.0f, 1.0f },           // FLANGER
    { 0.4f, 0.9f, 0.6f, 3.0f, 800.0f },         // PHASER, twelve stages
    { 4.0f, -3.0f, 1500.0f, 3.0f, 80.0f },      // EQ, low cut on
    { -24.0f, 4.0f, 5.0f, 120.0f, 6.0f },       // COMPRESOR
    { 8.0f, 3.5f, 6.0f, 9000.0f, 0.3f },        // LO-FI, drive and noise
    { 0.0f, 1200.0f, 0.5f, 3.0f, 0.7f },        // FILTRO, swept
};
