/*
 * Each thread has its own role flags. A scope saves the flag's earlier value and restores it on
 * exit, so nested scopes keep the flag true until the outermost one ends.
 */
#include "system/ThreadRole.h"

namespace steploom {

namespace {
thread_local bool tlsTimerCallback = false;
thread_local bool tlsAudioRender = false;
} // namespace

bool ThreadRole::inTimerCallback() { return tlsTimerCallback; }

bool ThreadRole::inAudioRender() { return tlsAudioRender; }

ThreadRole::TimerCallbackScope::TimerCallbackScope() : saved(tlsTimerCallback) {
    tlsTimerCallback = true;
}

ThreadRole::TimerCallbackScope::~TimerCallbackScope() { tlsTimerCallback = saved; }

ThreadRole::AudioRenderScope::AudioRenderScope() : saved(tlsAudioRender) { tlsAudioRender = true; }

ThreadRole::AudioRenderScope::~AudioRenderScope() { tlsAudioRender = saved; }

} // namespace steploom
