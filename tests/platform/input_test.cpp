// Keyboard and mouse state driven by scripted events, and the journal that sees every event.
#include <gtest/gtest.h>

#include <SDL.h>

#include "headless.h"

namespace {

struct InputTest : ::testing::Test {
  void SetUp() override { platform_init(PlatformMode::Headless); }
  void TearDown() override { set_journal(nullptr); }
};

TEST_F(InputTest, KeyHitCountsPressesUntilAskedAndKeyDownFollowsTheKey) {
  headless_key_press(KEY_SPACE);
  headless_key_press(KEY_SPACE);
  headless_key_down(KEY_A);
  EXPECT_TRUE(key_down(KEY_A));
  poll_events();  // the next frame: the taps of Space are no longer latched, A is still held
  EXPECT_TRUE(key_down(KEY_A));
  EXPECT_FALSE(key_down(KEY_SPACE));
  EXPECT_EQ(key_hit(KEY_SPACE), 2);
  EXPECT_EQ(key_hit(KEY_SPACE), 0) << "asking resets the count";
  EXPECT_EQ(key_hit(KEY_A), 1);
  headless_key_up(KEY_A);
  EXPECT_FALSE(key_down(KEY_A));
  // Codes outside 0..255 are never held and never hit.
  for (const int code : {-1, 256, 100000}) {
    headless_key_press(code);
    EXPECT_EQ(key_hit(code), 0);
    EXPECT_FALSE(key_down(code));
  }
}

TEST_F(InputTest, TypedCharactersQueueInOrderAndFlushClearsHitsAndCharsButNotHeldState) {
  headless_type("Ab 1\n");
  headless_key_press(KEY_ESCAPE);
  headless_key_down(KEY_UP);
  headless_mouse_click(1);
  headless_mouse_button(2, true);
  std::vector<int> chars;
  for (int c; (c = get_char()) != 0;) chars.push_back(c);
  EXPECT_EQ(chars, (std::vector<int>{'A', 'b', ' ', '1', KEY_RETURN}));

  headless_type("xy");
  flush_keys();
  EXPECT_EQ(get_char(), 0);
  EXPECT_EQ(key_hit(KEY_ESCAPE), 0);
  EXPECT_EQ(key_hit(KEY_UP), 0);
  EXPECT_EQ(mouse_hit(1), 0);
  EXPECT_EQ(mouse_hit(2), 0);
  EXPECT_TRUE(key_down(KEY_UP));
  EXPECT_TRUE(mouse_down(2));
}

TEST_F(InputTest, MouseButtonsAndPosition) {
  headless_mouse_move(512, 700);
  headless_mouse_click(1);
  headless_mouse_click(1);
  headless_mouse_button(3, true);
  EXPECT_EQ(mouse_x(), 512);
  EXPECT_EQ(mouse_y(), 700);
  EXPECT_EQ(mouse_hit(1), 2);
  EXPECT_EQ(mouse_hit(1), 0);
  poll_events();
  EXPECT_FALSE(mouse_down(1));
  EXPECT_TRUE(mouse_down(3));
  EXPECT_EQ(mouse_hit(3), 1);
  EXPECT_EQ(mouse_hit(2), 0);
  EXPECT_FALSE(mouse_down(0));
  EXPECT_EQ(mouse_hit(99), 0);
}

// A tap of a touchpad or a fast click: pressed and released between two frames. The frame after it reads the
// press as held, the frame after that does not; a press that is still held stays down.
TEST_F(InputTest, APressReleasedBeforeTheFrameReadsAsHeldForThatOneFrame) {
  struct Case {
    const char* what;
    void (*press)();
    void (*release)();
    bool (*down)();
  };
  const Case cases[] = {
      {"key", [] { headless_key_down(KEY_RETURN); }, [] { headless_key_up(KEY_RETURN); },
       [] { return key_down(KEY_RETURN); }},
      {"left button", [] { headless_mouse_button(1, true); }, [] { headless_mouse_button(1, false); },
       [] { return mouse_down(1); }},
      {"right button as a key", [] { headless_mouse_button(2, true); }, [] { headless_mouse_button(2, false); },
       [] { return key_down(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_init(PlatformMode::Headless);
    poll_events();
    c.press();
    c.release();
    EXPECT_TRUE(c.down()) << "the frame after the tap";
    EXPECT_TRUE(c.down()) << "asking does not use it up";
    poll_events();
    EXPECT_FALSE(c.down()) << "the frame after that";

    c.press();
    poll_events();
    EXPECT_TRUE(c.down()) << "held across frames";
    c.release();
    EXPECT_FALSE(c.down()) << "a press of earlier frames ends with its release";

    c.press();
    c.release();
    post_event(InputEvent{InputEvent::FocusLost});
    EXPECT_FALSE(c.down()) << "leaving the window lets go of everything";
  }
}

TEST_F(InputTest, JournalSeesEveryEventInOrderAndReplayingItRebuildsTheState) {
  std::vector<InputEvent> seen;
  set_journal([&](const JournalEntry& j) {
    if (j.kind == JournalEntry::Event) seen.push_back(j.event);
  });
  headless_mouse_move(10, 20);
  headless_key_press(KEY_F1);
  headless_type("q");
  post_event(InputEvent{InputEvent::Close});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].type, InputEvent::MouseMove);
  EXPECT_EQ(seen[0].x, 10);
  EXPECT_EQ(seen[0].y, 20);
  EXPECT_EQ(seen[1].type, InputEvent::KeyDown);
  EXPECT_EQ(seen[1].code, KEY_F1);
  EXPECT_EQ(seen[2].type, InputEvent::KeyUp);
  EXPECT_EQ(seen[3].type, InputEvent::Char);
  EXPECT_EQ(seen[3].code, 'q');
  EXPECT_TRUE(close_requested());

  set_journal(nullptr);
  platform_init(PlatformMode::Headless);
  EXPECT_FALSE(close_requested());
  for (const auto& e : seen) post_event(e);
  EXPECT_EQ(mouse_x(), 10);
  EXPECT_EQ(key_hit(KEY_F1), 1);
  EXPECT_EQ(get_char(), 'q');
  EXPECT_TRUE(close_requested());
}

// Window events reach the game as Windows key codes; pushed into SDL's queue without a window.
TEST(InputRealEvents, SdlKeysMapToVirtualKeyCodesAndRepeatsOnlyRetype) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  platform_init(PlatformMode::Real);
  auto key = [](Uint32 type, SDL_Keycode sym, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  };
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode sc;
    int vk;
  };
  const Case cases[] = {
      {SDLK_q, SDL_SCANCODE_Q, 81},           {SDLK_7, SDL_SCANCODE_7, 55},
      {SDLK_F12, SDL_SCANCODE_F12, 123},      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13}, {SDLK_KP_5, SDL_SCANCODE_KP_5, 101},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},     {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},     {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
      {0x3b1 /* a Greek letter on a Greek layout */, SDL_SCANCODE_A, 65},
  };
  for (const auto& c : cases) {
    key(SDL_KEYDOWN, c.sym, c.sc);
    poll_events();
    EXPECT_TRUE(key_down(c.vk)) << c.vk;
    EXPECT_EQ(key_hit(c.vk), 1) << c.vk;
    key(SDL_KEYUP, c.sym, c.sc);
    poll_events();
    EXPECT_FALSE(key_down(c.vk)) << c.vk;
  }
  EXPECT_EQ(get_char(), KEY_RETURN) << "the keypad's enter finishes a text box too";
  EXPECT_EQ(get_char(), 0);
  // Holding backspace: one press, but each repeat erases another character.
  key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  poll_events();
  EXPECT_EQ(key_hit(KEY_BACKSPACE), 1);
  EXPECT_EQ(get_char(), KEY_BACKSPACE);
  EXPECT_EQ(get_char(), KEY_BACKSPACE);
  EXPECT_EQ(get_char(), 0);
  EXPECT_TRUE(close_requested());
  platform_init(PlatformMode::Headless);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The window's focus and minimising reach the game as journalled events, each change once, and release what
// was held: the key-up would go to the window that has the focus now.
TEST(InputRealEvents, FocusLossAndMinimisingAreEventsOnceEach) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  platform_init(PlatformMode::Real);
  std::vector<InputEvent> seen;
  set_journal([&](const JournalEntry& j) {
    if (j.kind == JournalEntry::Event) seen.push_back(j.event);
  });
  auto window = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  headless_key_down(KEY_SPACE);
  seen.clear();
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  poll_events();
  EXPECT_FALSE(key_down(KEY_SPACE));
  EXPECT_EQ(window_focus_lost(), 1);
  EXPECT_EQ(window_focus_lost(), 0) << "asking resets the count";
  EXPECT_FALSE(window_minimized());

  window(SDL_WINDOWEVENT_MINIMIZED);
  window(SDL_WINDOWEVENT_HIDDEN);
  poll_events();
  EXPECT_TRUE(window_minimized());
  EXPECT_EQ(window_focus_lost(), 1) << "a minimised window has lost the game too";
  window(SDL_WINDOWEVENT_SHOWN);
  window(SDL_WINDOWEVENT_RESTORED);
  window(SDL_WINDOWEVENT_RESTORED);  // also after a maximised window comes back to its size
  poll_events();
  EXPECT_FALSE(window_minimized());
  set_journal(nullptr);
  const InputEvent::Type expected[] = {InputEvent::KeyUp, InputEvent::FocusLost, InputEvent::Minimized,
                                       InputEvent::Restored};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].type, expected[i]) << i;
  platform_init(PlatformMode::Headless);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
