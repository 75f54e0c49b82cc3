/*
 * Holds the built-in step patterns as a constant table and turns them into a list of pattern
 * objects on request. Each table row carries a name and seven parallel sixteen-step columns, and
 * buildFactoryPatterns walks the rows in order, passing the columns to makePattern, which fills a
 * fresh entry. The table is only read, so each call builds a separate list and shares no state
 * beyond it. A pattern's position in the result is its position in the table, so reordering rows
 * changes which pattern an index selects.
 */
#include "engine/SeqPattern.h"

// Data of the eight built-in patterns, one block per pattern in the order of PatternData (degree, rest, velocity,
// gate, slide, probability, octave), columns by step index 0..15. The rest column is the
// inverse of "plays": a step is on when its rest value is 0.

namespace vx
{

namespace
{
    // Rows are initialised by position, so the order of these members has to match the order of
    // the lines in each table block. Several neighbours share a type, so swapping degree with
    // rest, or velocity with gate, would still compile and quietly change the music.
    struct PatternData
    {
        // Points at a string literal, which lives for the whole program, so the row needs no
        // ownership of its text.
        const char* name;
        PatternInts degree;
        // Inverted sense: 1 silences the step and 0 lets it play, so a row of all zeros plays on
        // every step.
        PatternInts rest;
        PatternFloats velocity;
        PatternFloats gate;
        PatternInts slide;
        // Runs from 0.3 to 1.0 in this table; only the first and sixth patterns go below 1.0, the
        // other rows hold 1.0 on every step.
        PatternFloats probability;
        // Signed, with -1, 0 and 1 in use here; most rows stay at 0 throughout.
        PatternInts octave;
    };

    // Read a step down its column: in the first block, index 4 has degree 4, rest 0, velocity 0.9,
    // gate 1.0, slide 1, probability 1.0 and octave 0. Rest steps still carry values, as index 7
    // there does with rest 1 and velocity 0.4, so every column keeps its sixteen places. The
    // explicit size makes an extra block a compile error, but a missing one compiles and leaves a
    // last row with a null name.
    const PatternData kPatterns[numFactoryPatterns] {
        { "Trap Bounce 03",
          {  0,  0,  2,  0,  4,  3,  2,  0,  6,  4,  3,  2,  0,  0,  0,  2 },   // degree
          {  0,  0,  0,  0,  0,  0,  0,  1,  0,  0,  0,  0,  0,  1,  0,  0 },   // rest
          { 0.95f, 0.5f, 0.8f, 0.45f, 0.9f, 0.55f, 0.75f, 0.4f, 1.0f, 0.6f, 0.7f, 0.5f, 0.9f, 0.45f, 0.65f, 0.8f },
          { 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.5f, 1.0f, 0.25f, 0.5f, 0.5f },
          {  0,  0,  0,  0,  1,  0,  0,  0,  0,  1,  0,  0,  0,  0,  1,  0 },   // slide
          { 1.0f, 0.5f, 1.0f, 0.75f, 1.0f, 1.0f, 0.6f, 0.4f, 1.0f, 0.8f, 1.0f, 0.5f, 1.0f, 0.3f, 0.9f, 1.0f },
          {  0,  0,  0,  1,  0,  0,  0,  0,  1,  0,  0, -1,  0,  0,  0,  0 } }, // octave
        { "Dembow Pluck",
          {  0,  0,  0,  4,  0,  0,  2,  0,  0,  0,  0,  4,  0,  0,  3,  0 },   // degree
          {  0,  1,  1,  0,  1,  1,  0,  1,  0,  1,  1,  0,  1,  1,  0,  1 },   // rest
          { 1.0f, 0.5f, 0.5f, 0.85f, 0.5f, 0.5f, 0.9f, 0.5f, 1.0f, 0.5f, 0.5f, 0.85f, 0.5f, 0.5f, 0.9f, 0.5f },
          { 0.4f, 0.3f, 0.3f, 0.4f, 0.3f, 0.3f, 0.4f, 0.3f, 0.4f, 0.3f, 0.3f, 0.4f, 0.3f, 0.3f, 0.4f, 0.3f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 } }, // octave
        { "Arpegio Cristal",
          {  0,  2,  4,  7,  4,  2,  0,  2,  4,  7,  9,  7,  4,  2,  4,  7 },   // degree
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // rest
          { 1.0f, 0.6f, 0.7f, 0.8f, 0.6f, 0.6f, 0.9f, 0.6f, 0.7f, 0.8f, 0.9f, 0.7f, 0.6f, 0.6f, 0.7f, 0.8f },
          { 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 } }, // octave
        { "Bajo Acid",
          {  0,  0,  7,  0,  0,  3,  0,  6,  0,  0,  7,  0,  4,  3,  2,  0 },   // degree
          {  0,  0,  0,  1,  0,  0,  0,  0,  0,  0,  0,  1,  0,  0,  0,  0 },   // rest
          { 1.0f, 0.6f, 0.8f, 0.5f, 0.9f, 0.6f, 0.7f, 0.8f, 1.0f, 0.6f, 0.8f, 0.5f, 0.9f, 0.7f, 0.8f, 0.9f },
          { 0.5f, 0.4f, 0.9f, 0.4f, 0.5f, 0.4f, 0.4f, 0.9f, 0.5f, 0.4f, 0.9f, 0.4f, 0.9f, 0.9f, 0.5f, 0.5f },
          {  0,  0,  1,  0,  0,  0,  0,  1,  0,  0,  1,  0,  1,  1,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          {  0,  0,  0,  0,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, -1 } }, // octave
        { "Pulso Pad",
          {  0,  0,  0,  0,  2,  2,  2,  2,  4,  4,  4,  4,  3,  3,  3,  3 },   // degree
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // rest
          { 1.0f, 0.55f, 0.7f, 0.55f, 0.9f, 0.55f, 0.7f, 0.55f, 0.9f, 0.55f, 0.7f, 0.55f, 0.9f, 0.55f, 0.7f, 0.55f },
          { 0.8f, 0.5f, 0.6f, 0.5f, 0.8f, 0.5f, 0.6f, 0.5f, 0.8f, 0.5f, 0.6f, 0.5f, 0.8f, 0.5f, 0.6f, 0.5f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 } }, // octave
        { "Afro Groove",
          {  0,  0,  4,  0,  2,  0,  4,  3,  0,  0,  4,  0,  6,  0,  4,  2 },   // degree
          {  0,  1,  0,  0,  0,  1,  0,  0,  0,  1,  0,  1,  0,  1,  0,  0 },   // rest
          { 1.0f, 0.5f, 0.8f, 0.6f, 0.9f, 0.5f, 0.7f, 0.8f, 1.0f, 0.5f, 0.8f, 0.6f, 0.9f, 0.5f, 0.7f, 0.8f },
          { 0.5f, 0.25f, 0.5f, 0.25f, 1.0f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.5f, 1.0f, 0.25f, 0.5f, 0.5f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // slide
          { 1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f, 0.7f, 1.0f, 1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f, 0.6f, 1.0f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 } }, // octave
        { "Drill Slide",
          {  0,  0,  0,  3,  0,  0,  2,  0,  0,  0,  0,  6,  0,  4,  0,  0 },   // degree
          {  0,  1,  0,  0,  1,  0,  0,  1,  0,  1,  0,  0,  1,  0,  1,  0 },   // rest
          { 1.0f, 0.5f, 0.8f, 0.9f, 0.5f, 0.7f, 0.9f, 0.5f, 1.0f, 0.5f, 0.8f, 0.9f, 0.5f, 0.9f, 0.5f, 0.7f },
          { 0.5f, 0.3f, 0.4f, 1.0f, 0.3f, 0.4f, 1.0f, 0.3f, 0.5f, 0.3f, 0.4f, 1.0f, 0.3f, 1.0f, 0.3f, 0.4f },
          {  0,  0,  0,  1,  0,  0,  1,  0,  0,  0,  0,  1,  0,  1,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          { -1,  0,  0,  0,  0,  0,  0,  0, -1,  0,  0,  0,  0,  0,  0,  0 } }, // octave
        { "Synthwave 80s",
          {  0,  4,  7,  4,  0,  4,  7,  9,  5,  7,  9,  7,  3,  5,  7, 11 },   // degree
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // rest
          { 1.0f, 0.7f, 0.8f, 0.7f, 0.9f, 0.7f, 0.8f, 0.9f, 1.0f, 0.7f, 0.8f, 0.7f, 0.9f, 0.7f, 0.8f, 0.9f },
          { 0.7f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f, 0.5f, 0.5f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 },   // slide
          { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
          {  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0 } }, // octave
    };
} // namespace

std::vector<FactoryPattern> buildFactoryPatterns()
{
    std::vector<FactoryPattern> patterns;
    // The table has exactly this many rows, so one allocation holds them all and no push_back
    // below has to regrow the vector.
    patterns.reserve ((size_t) numFactoryPatterns);

    for (const auto& data : kPatterns)
    {
        // The pattern starts value-initialised and is declared inside the loop, so nothing carries
        // over from the previous row.
        FactoryPattern entry { data.name, {} };
        // The arguments follow the member order of PatternData; as with the table, two swapped
        // columns of the same type would not be caught by the compiler.
        makePattern (entry.pattern, data.degree, data.rest, data.velocity, data.gate, data.slide,
                     data.probability, data.octave);
        // Moving is fine because entry is not used again before it goes out of scope.
        patterns.push_back (std::move (entry));
    }

    return patterns;
}

} // namespace vx
