#pragma once
// Painting on an image without depending on threads that may not start. Qt's raster
// engine hands a large fill of an image to its global thread pool and waits for it; when
// the pool cannot start a thread (the address space is at its limit), the work is never
// done and the paint waits for ever. From a thread of that pool the engine fills
// everything itself, so the painting runs on one: the pool's idle thread, or a thread
// started only when the room for its stack is there just before.

#include <QtGlobal>

#include <functional>

// The address space a thread of the pool needs to start.
qint64 PoolThreadRoom();

// Runs paint on a thread of Qt's global pool and waits for it; what it throws is thrown
// here. Throws std::bad_alloc, paint not run, when no thread can be had for it.
void PaintOnPoolThread(const std::function<void()>& paint);

// Under a limited address space, waits (within a bound) until the pool's threads that painted
// have ended, having given back their stacks and fonts: a job near the limit needs that room.
// Never waits for the pool's other work, nor for a thread that failed to start.
void LetPoolThreadsGo();
