// Hooks between the platform layer's own units; not for the game.
#pragma once

#include "platform.h"

namespace platform_detail {

// Drawing: back to the start state (white, opaque, alpha blend, scale 1, no rotation, origin 0,
// full viewport, mask colour magenta, no auto mid handle) and no screen. Called by platform_init.
void graphics_reset();
// Audio: stops and forgets every channel and the sound records; closes the device. Called by platform_init.
void audio_reset();
// Input and clock: clears every key, button, typed character and the virtual clock. Called by platform_init.
void input_reset();
void clock_reset();
// Messages recorded in headless mode. Called by platform_init.
void dialogs_reset();
// Files: no save fault asked for. Called by platform_init.
void files_reset();

// Clock: the raw clock reading in milliseconds (virtual in headless mode).
int64_t now_ms();

// Audio output held (all of it, where it stands) for a reason, or released; it plays while no reason holds it.
enum AudioHold : unsigned { HOLD_MINIMIZED = 1, HOLD_VIEWER_MINIMIZED = 2 };
void audio_hold(AudioHold reason, bool on);

// Stop signals (platform.cpp): the signal caught and not yet reported, 0 for none. Taking it marks it reported.
int take_stop_signal();
bool stop_signal_waiting();
// Forgets a caught signal. Called by platform_init.
void signals_reset();

// Journal (journal.cpp): every entry handed to the game goes through journal(); while a replay runs,
// the readings come from the recording through the replay_* functions instead of the machine.
void journal(const JournalEntry& e);
// Debug builds: aborts naming `call` unless the main thread makes it (see platform.h, Threads).
void check_main_thread(const char* call);
bool replaying();
int replay_clock();
uint32_t replay_seed(uint32_t asked);
int64_t replay_calendar();
bool replay_confirm();
// The recorded result of the exchange the game asks for now; Unreachable (the replay stopped) when the
// recording holds something else here or no answer.
ExchangeResult replay_exchange(const std::string& host, int port, const std::string& request);
void replay_poll();            // the events of the frame's poll
void replay_stopped_from_outside(const std::string& why);  // the window was closed or a stop signal came
// Stops recording and replaying, and makes the calling thread the main thread. Called by platform_init; the
// observer stays.
void journal_reset();

}  // namespace platform_detail
