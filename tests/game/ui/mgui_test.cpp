// Tests of the menu framework: layout, marking by keys and mouse, the button kinds, message boxes and info boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform.h"
#include "shell/shared_media.h"
#include "shell/sound_text.h"
#include "test_support.h"
#include "ui/mgui.h"

namespace {

// Each test gets a headless 1024 by 768 screen, the three menu sounds loaded into their globals
// with sound on, the mouse parked, an empty sound log and a fresh menu root from MGUI::create() in
// m; TearDown drops that root and puts the saved sound switch and sounds back.
class MguiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    open_graphics(1024, 768, 0, 60);
    link_media();
    // The previous switch and sounds are kept before being overwritten, so whatever they held
    // outside this fixture is restored afterwards.
    saved_sound_on_ = SOUND_ON;
    saved_sounds_[0] = SND_MGUIBUTTONCLICK;
    saved_sounds_[1] = SND_MGUIBUTTONCHANGE;
    saved_sounds_[2] = SND_MGUIBUTTONCHANGEMENU;
    SOUND_ON = 1;
    SND_MGUIBUTTONCLICK = load_sound("sfx/menu_click.ogg", 0);
    SND_MGUIBUTTONCHANGE = load_sound("sfx/menu_change.ogg", 0);
    SND_MGUIBUTTONCHANGEMENU = load_sound("sfx/menu_changemenu.ogg", 0);
    ASSERT_TRUE(SND_MGUIBUTTONCLICK && SND_MGUIBUTTONCHANGE && SND_MGUIBUTTONCHANGEMENU);
    // A pointer inside the band would mark the button under it every frame and override the arrow
    // keys, as the mouse test below shows.
    headless_mouse_move(0, 0);  // left of the buttons' mouse band
    // Loading the sounds may already have logged something; clearing here makes plays() count only
    // what each test triggers.
    headless_clear_sound_log();
    m = MGUI::create();
  }
  void TearDown() override {
    m.reset();
    SOUND_ON = saved_sound_on_;
    SND_MGUIBUTTONCLICK = saved_sounds_[0];
    SND_MGUIBUTTONCHANGE = saved_sounds_[1];
    SND_MGUIBUTTONCHANGEMENU = saved_sounds_[2];
  }

  // A page of three function buttons counting their calls; it is the first page, so m shows it.
  MenuPtr three_buttons() {
    // Each button's function bumps calls at its own index, so a test can tell exactly which of the
    // three ran.
    MenuPtr page = m->addMenu("Main");
    for (int i = 0; i < 3; ++i) page->addButtonFunction("B" + std::to_string(i), [this, i] { ++calls[i]; });
    return page;
  }
  static Button* at(const MenuPtr& page, int i) { return page->buttonList[i].get(); }
  // Returns -1 for a pointer not on the page, nullptr included, so "nothing marked" compares as
  // -1.
  static int index_of(const MenuPtr& page, const Button* b) {
    for (int i = 0; i < static_cast<int>(page->buttonList.size()); ++i)
      if (page->buttonList[i].get() == b) return i;
    return -1;
  }
  // How often a sound was started, and at which channel volume the last time.
  static int plays(const std::string& sound, float* volume = nullptr) {
    // A Resume record is what an effect start leaves in the log (see the sound tests), so this
    // counts starts of the named file; when several match, the volume kept is the last one's.
    int n = 0;
    for (const auto& r : headless_sound_log())
      if (r.op == SoundRecord::Resume && r.sound == sound) {
        ++n;
        if (volume) *volume = r.volume;
      }
    return n;
  }
  // Argument 0 updates the pages as well as the messages; a root updated with 1 only handles
  // messages, as the message test checks.
  static void frame() { m->update(0); }

  // Indexed by button number, filled by the functions of three_buttons().
  int calls[3] = {0, 0, 0};
  TempDir dir;

 private:
  int saved_sound_on_ = 1;
  Sound saved_sounds_[3];
};

TEST_F(MguiTest, ColumnIsCentredAndEveryAddMovesTheEarlierButtonsUp) {
  MenuPtr page = m->addMenu("Options");
  auto first = page->addButtonFunction("Back", [] {});
  // For n buttons the first sits at 384 - 8n and the rest follow 32 apart: 376 for one button,
  // 360, 392 and 424 for three; the label stays 64 above the first.
  EXPECT_EQ(first->y, 384 - 8);
  EXPECT_EQ(page->label_y, 376 - 64);

  auto sound = page->addButtonValue("Sound", {"ON", "OFF"});
  auto nick = page->addButtonInput("Nick", "Ace");
  EXPECT_EQ(page->size, 3);
  EXPECT_EQ(page->label_y, 360 - 64);
  const int ys[3] = {360, 392, 424};
  for (int i = 0; i < 3; ++i) {
    // 512 is the middle of the 1024-pixel screen.
    EXPECT_EQ(at(page, i)->x, 512);
    EXPECT_EQ(at(page, i)->y, ys[i]) << i;
    EXPECT_EQ(at(page, i)->height, 32);
    EXPECT_EQ(at(page, i)->father_menu, page.get());
  }
  // The width measures label and content without the ":".
  EXPECT_EQ(first->width, 4 * 8 * 2 + 20);
  EXPECT_EQ(sound->width, 7 * 8 * 2 + 20);
  EXPECT_EQ(nick->width, 7 * 8 * 2 + 20);
}

TEST_F(MguiTest, ArrowsWrapAroundAndStepThroughHiddenButtons) {
  MenuPtr page = three_buttons();
  at(page, 1)->invisible = 1;
  frame();
  ASSERT_EQ(m->activeMenu, page.get());
  EXPECT_EQ(page->markedButton, nullptr) << "the first update shows the page without marking";

  struct Step {
    int key;
    int marked;
  };
  // Keys do mark the hidden button 1; Down wraps from 2 to 0 and Up from 0 to 2, and every step
  // plays one change sound, wraps included, hence eight.
  const Step steps[] = {{KEY_DOWN, 0}, {KEY_DOWN, 1}, {KEY_DOWN, 2}, {KEY_DOWN, 0},
                        {KEY_UP, 2},   {KEY_UP, 1},   {KEY_UP, 0},   {KEY_UP, 2}};
  for (const auto& s : steps) {
    headless_key_press(s.key);
    frame();
    EXPECT_EQ(index_of(page, page->markedButton), s.marked) << "after key " << s.key;
  }
  EXPECT_EQ(plays("sfx/menu_change.ogg"), 8);

  // Up with nothing marked marks the last button.
  m->activeMenu = nullptr;
  page->markedButton = nullptr;
  headless_key_press(KEY_UP);
  frame();
  EXPECT_EQ(index_of(page, page->markedButton), 2);
}

TEST_F(MguiTest, OnlyOneKeyActsPerFrameAndUnusedHitsAreFlushed) {
  MenuPtr page = three_buttons();
  headless_key_press(KEY_DOWN);
  headless_key_press(KEY_UP);
  headless_key_press(KEY_A);
  headless_type("x");
  frame();
  // Only the Down acts: button 0 is marked, and the Up, the A and the typed x are all gone once
  // the frame ends.
  EXPECT_EQ(index_of(page, page->markedButton), 0);
  EXPECT_EQ(key_hit(KEY_UP), 0);
  EXPECT_EQ(key_hit(KEY_A), 0);
  EXPECT_EQ(get_char(), 0);
  frame();
  EXPECT_EQ(index_of(page, page->markedButton), 0) << "the flushed up arrow acts in no later frame";
}

TEST_F(MguiTest, ActivationByKeysNeedsAVisibleMarkedButton) {
  MenuPtr page = three_buttons();
  headless_key_press(KEY_RETURN);
  frame();
  EXPECT_EQ(calls[0] + calls[1] + calls[2], 0) << "nothing is marked on a page just shown";

  at(page, 1)->invisible = 1;
  headless_key_press(KEY_DOWN);
  frame();
  headless_key_press(KEY_DOWN);
  frame();
  // Two Downs from nothing marked land on button 1 even though it is hidden.
  ASSERT_EQ(index_of(page, page->markedButton), 1);
  headless_key_press(KEY_RETURN);
  frame();
  EXPECT_EQ(calls[1], 0) << "a hidden button cannot be activated";
  EXPECT_EQ(page->activeButton, nullptr);

  headless_key_press(KEY_DOWN);
  frame();
  // Clearing here keeps the Down's change sound out of the counts below.
  headless_clear_sound_log();
  headless_key_press(KEY_RIGHT);
  // Right on a marked function button runs it and leaves no button active afterwards.
  frame();
  EXPECT_EQ(calls[2], 1);
  EXPECT_EQ(page->activeButton, nullptr);
  float volume = 0;
  EXPECT_EQ(plays("sfx/menu_click.ogg", &volume), 1);
  // The same 0.6 an effect played at volume 1 gets under the six-tenths rule.
  EXPECT_FLOAT_EQ(volume, 0.6f);
  EXPECT_EQ(plays("sfx/menu_change.ogg"), 0);
}

TEST_F(MguiTest, MouseBandMarksAndARestingPointerOverridesTheKeys) {
  MenuPtr page = three_buttons();  // buttons at y 360, 392, 424, 32 high
  at(page, 0)->invisible = 1;
  struct Case {
    int x, y, marked;
  };
  const Case cases[] = {
      {100, 392, -1}, {101, 392, 1},  {923, 392, 1}, {924, 392, -1},  // band strictly between 100 and 924
      {512, 376, -1}, {512, 377, 1},  {512, 407, 1}, {512, 408, -1},  // neither row's band holds 408
      {512, 409, 2},  {512, 360, -1},                                  // the second over the hidden button
  };
  for (const auto& c : cases) {
    page->markedButton = nullptr;
    headless_mouse_move(c.x, c.y);
    frame();
    EXPECT_EQ(index_of(page, page->markedButton), c.marked) << c.x << "," << c.y;
  }

  // The pointer rests over button 1 from here on, so every frame puts the mark back on it.
  headless_mouse_move(512, 392);
  frame();
  // Clearing here leaves only the arrow presses' sounds to count.
  headless_clear_sound_log();
  for (int key : {KEY_DOWN, KEY_UP, KEY_UP}) {
    headless_key_press(key);
    frame();
    EXPECT_EQ(index_of(page, page->markedButton), 1);
  }
  EXPECT_EQ(plays("sfx/menu_change.ogg"), 0) << "the mark ends each frame where it began";
}

TEST_F(MguiTest, ClicksActivateForwardAndBackward) {
  MenuPtr page = m->addMenu("Options");
  auto music = page->addButtonValue("Music", {"ON", "OFF", "LOUD"});
  headless_mouse_move(512, music->y);
  // Button 1 cycles forward (ON to OFF), button 2 backward; two backward clicks from OFF pass ON
  // and wrap to LOUD.
  headless_mouse_click(1);
  frame();
  EXPECT_EQ(music->content, "OFF");
  EXPECT_EQ(page->activeButton, nullptr);
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 1);
  headless_mouse_click(2);
  frame();
  EXPECT_EQ(music->content, "ON");
  headless_mouse_click(2);
  frame();
  EXPECT_EQ(music->content, "LOUD");
  frame();
  EXPECT_EQ(music->content, "LOUD") << "a resting pointer only marks";
  // One click sound per click and none for the frame with the pointer only resting.
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 3);
}

TEST_F(MguiTest, ValueButtonCycling) {
  struct Case {
    std::vector<std::string> values;
    std::string content;
    int dir;
    std::string expected;
  };
  const Case cases[] = {
      {{"ON", "OFF"}, "ON", 1, "OFF"},  {{"ON", "OFF"}, "ON", 0, "OFF"},  {{"A", "B", "C"}, "C", 1, "A"},
      {{"A", "B", "C"}, "A", 0, "C"},   {{"A", "B", "C"}, "B", 0, "A"},   {{"A", "B", "C"}, "X", 1, "A"},
      {{"A", "B", "C"}, "X", 0, "A"},   {{"A", "B", "C"}, "", 1, "B"},    {{"A", "B", "C"}, "", 0, "C"},
      {{"A"}, "A", 1, "A"},
  };
  MenuPtr page = m->addMenu("Values");
  for (const auto& c : cases) {
    auto b = page->addButtonValue("V", c.values);
    b->content = c.content;
    // Set by hand so the check below can see that update clears it after a change.
    page->activeButton = b.get();
    b->update(c.dir);
    EXPECT_EQ(b->content, c.expected) << c.content << " dir " << c.dir;
    EXPECT_EQ(b->getValue(), c.expected);
    EXPECT_EQ(page->activeButton, nullptr);
  }

  std::vector<std::string> values = {"LOW", "HIGH"};
  auto b = page->addButtonValue("Q", values);
  // Changing the caller's vector after the add must not reach the button.
  values[1] = "CHANGED";
  EXPECT_EQ(b->content, "LOW");
  b->update(1);
  EXPECT_EQ(b->content, "HIGH") << "the button keeps its own copy of the values";
}

TEST_F(MguiTest, ShownTextKeepsTheColonOnlyForTextFields) {
  MenuPtr page = m->addMenu("P");
  // Text fields show the colon even with nothing typed; function and menu buttons show the bare
  // label.
  EXPECT_EQ(page->addButtonInput("Nick", "")->shown_text(), "Nick:");
  EXPECT_EQ(page->addButtonInput("Nick", "Ace")->shown_text(), "Nick:Ace");
  EXPECT_EQ(page->addButtonFunction("Start", [] {})->shown_text(), "Start");
  EXPECT_EQ(page->addButtonMenu("Back", page.get())->shown_text(), "Back");
  EXPECT_EQ(page->addButtonValue("Sound", {"ON"})->shown_text(), "Sound:ON");
  // A value with a caption shows the caption; the value stays what the button holds.
  auto level = page->addButtonValue("Level", {"first_flight", "dust_road"});
  // Only one caption is given, so the second value, dust_road, has none and shows as itself.
  level->captions = {"First Flight"};
  EXPECT_EQ(level->shown_text(), "Level:First Flight");
  level->update(1);
  EXPECT_EQ(level->content, "dust_road");
  EXPECT_EQ(level->shown_text(), "Level:dust_road");
}

TEST_F(MguiTest, TextEntryTakesOneKeyAFrameUntilReturn) {
  MenuPtr page = m->addMenu("Nick");
  auto nick = page->addButtonInput("Nick", "");
  page->addButtonFunction("Back", [] {});
  headless_key_press(KEY_DOWN);
  frame();
  // Down marks the field, Right puts it into edit, which makes it the page's active button.
  headless_key_press(KEY_RIGHT);
  frame();
  ASSERT_EQ(page->activeButton, nick.get());

  headless_key_press(KEY_BACKSPACE);
  frame();
  EXPECT_EQ(nick->content, "") << "Backspace on an empty text";
  headless_type("ab");
  frame();
  EXPECT_EQ(nick->content, "a") << "one character a frame; the rest is flushed";
  headless_key_press(KEY_SPACE);
  headless_type(" ");
  frame();
  EXPECT_EQ(nick->content, "a ") << "Space appends one blank, its typed character is flushed";
  headless_type("c");
  frame();
  // Removes the c typed in the frame before, leaving "a ".
  headless_key_press(KEY_BACKSPACE);
  frame();
  EXPECT_EQ(nick->content, "a ");
  headless_key_press(KEY_DOWN);
  headless_type("d");
  frame();
  EXPECT_EQ(nick->content, "a d") << "the arrows move the mark while the field stays in edit";
  // A held Backspace repeats as typed characters alone; other control characters are not text.
  for (const char* typed : {"\t", "\r", "\n", "x", "\b"}) {
    headless_type(typed);
    frame();
  }
  EXPECT_EQ(nick->content, "a d");
  EXPECT_EQ(page->activeButton, nick.get());
  headless_key_press(KEY_UP);
  frame();
  ASSERT_EQ(page->markedButton, nick.get());
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 0) << "no click while editing";

  // Return ends the entry in that frame, and the e typed alongside is not appended.
  headless_key_down(KEY_RETURN);
  headless_type("e");
  frame();
  headless_key_up(KEY_RETURN);
  EXPECT_EQ(page->activeButton, nullptr);
  EXPECT_EQ(nick->content, "a d");
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 1) << "ending the entry clicks";

  // Return on a marked field starts and ends the entry in the same frame.
  page->markedButton = nick.get();
  headless_key_down(KEY_RETURN);
  frame();
  headless_key_up(KEY_RETURN);
  EXPECT_EQ(page->activeButton, nullptr);
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 2);
}

TEST_F(MguiTest, MenuButtonSwitchesPageWithItsOwnSound) {
  MenuPtr main = three_buttons();
  MenuPtr options = m->addMenu("Options");
  options->addButtonFunction("First", [] {});
  options->addButtonFunction("Second", [] {});
  // Options starts with its second button marked and active, to show that switching to it resets
  // both.
  options->markedButton = at(options, 1);
  options->activeButton = at(options, 1);
  auto go = main->addButtonMenu("Options", options.get());

  headless_mouse_move(512, go->y);
  headless_mouse_click(1);
  frame();
  EXPECT_EQ(m->activeMenu, options.get());
  EXPECT_EQ(options->markedButton, at(options, 0)) << "switching marks the first button";
  EXPECT_EQ(options->activeButton, nullptr);
  EXPECT_EQ(main->activeButton, nullptr);
  float volume = 0;
  // Switching pages plays its own change-menu sound at 0.6 instead of the click.
  EXPECT_EQ(plays("sfx/menu_changemenu.ogg", &volume), 1);
  EXPECT_FLOAT_EQ(volume, 0.6f);
  EXPECT_EQ(plays("sfx/menu_click.ogg"), 0);
}

TEST_F(MguiTest, MessagesBlockThePagesAndAreShownOldestFirst) {
  MenuPtr page = three_buttons();
  m->addwMGUIMSG("First;one");
  m->addwMGUIMSG("Second;two");

  // Pointer over the first button, plus arrow and Return, to show none of them reach the page
  // while messages wait.
  headless_mouse_move(512, 360);
  headless_key_press(KEY_DOWN);
  headless_key_press(KEY_RETURN);
  m->update(0);
  EXPECT_EQ(m->activeMenu, nullptr) << "no page is updated while a message waits";
  EXPECT_EQ(page->markedButton, nullptr);
  EXPECT_EQ(m->waiting_messages.size(), 2u) << "keys without a typed character do not confirm";

  // A typed character confirms the oldest message, leaving the second one at the front.
  headless_type("x");
  m->update(0);
  ASSERT_EQ(m->waiting_messages.size(), 1u);
  EXPECT_EQ(m->waiting_messages.front(), "Second;two");

  // A held left mouse button confirms the last message.
  headless_mouse_button(1, true);
  m->update(0);
  EXPECT_TRUE(m->waiting_messages.empty());
  // One more update with the button still held, then the release, before the page takes input
  // again.
  m->update(0);
  headless_mouse_button(1, false);
  m->update(0);
  EXPECT_EQ(m->activeMenu, page.get());
  EXPECT_EQ(page->markedButton, at(page, 0)) << "the pointer rests over the first button";
  EXPECT_EQ(calls[0], 0) << "the press that confirmed the message was flushed";

  // Screens that show only messages leave the pages alone.
  MGUI root;
  MenuPtr other = root.addMenu("Other");
  other->addButtonFunction("X", [] {});
  root.update(1);
  EXPECT_EQ(root.activeMenu, nullptr);
}

TEST_F(MguiTest, MessageSplitsIntoTitleAndBody) {
  struct Case {
    std::string msg, title, body;
  };
  // The split is at the first ';' only; without one, title and body are both the whole message,
  // and an empty side stays empty.
  const Case cases[] = {{"Error;Something failed", "Error", "Something failed"},
                        {"Hello", "Hello", "Hello"},
                        {"a;b;c", "a", "b;c"},
                        {";body", "", "body"},
                        {"title;", "title", ""}};
  for (const auto& c : cases) {
    std::string title, body;
    MGUI::split_message(c.msg, title, body);
    EXPECT_EQ(title, c.title) << c.msg;
    EXPECT_EQ(body, c.body) << c.msg;
  }
}

TEST_F(MguiTest, TextWrapping) {
  struct Case {
    int width;  // 180 gives lines of at most 10 characters
    std::string content;
    std::vector<std::string> lines;
  };
  // Each <br> forces a break, so two in a row give an empty line; a word longer than the line is
  // cut every 10 characters; a leading blank gives an empty first line; an empty text still has
  // one empty line.
  const Case cases[] = {
      {180, "aaaa bbbb cccc dddd", {"aaaa", "bbbb", "cccc dddd"}},
      {180, "one<br><br>two", {"one", "", "two"}},
      {180, "abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {180, "aaaaaaaaaa", {"aaaaaaaaaa"}},
      {180, " bbbbbbbbbbbb", {"", "bbbbbbbbbb", "bb"}},
      {180, "", {""}},
      {180, "<br>", {"", ""}},
      {240, "the quick brown fox jumps", {"the quick", "brown fox jumps"}},  // 15; the blank at 16 is too far
      {12, "ab", {"a", "b"}},  // narrower than one character still ends
  };
  for (const auto& c : cases) {
    auto box = MInfo::CreateText("T", c.content, 0, 0, c.width, 400);
    // Text boxes have typ 1.
    EXPECT_EQ(box->typ, 1);
    EXPECT_EQ(box->lines, c.lines) << c.content;
  }
  auto box = MInfo::CreateText("T", "aaaa bbbb cccc dddd", 0, 0, 180, 400);
  box->changeText("New", "xy");
  EXPECT_EQ(box->title, "New");
  EXPECT_EQ(box->lines, std::vector<std::string>{"xy"}) << "the old lines are replaced";
}

TEST_F(MguiTest, HoveredBoxStepsAsideByItsOwnSize) {
  struct Case {
    int x, y, w, h, mx, my, fx, fy;
  };
  // A box under the pointer moves left by its width (300 to 100); if that would reach the left
  // edge (200 - 200 = 0) it moves up by its height (300 to 200); with no room above (50 - 100 < 0)
  // right by its width (10 to 210); if the right also overruns the 1024 width (610 + 600), down by
  // its height (10 to 310); a 400-high box would end at 810, past 768, so it stays; inside is
  // strict, so x 10 and y 400 on the edges do not count.
  const Case cases[] = {
      {300, 300, 200, 100, 400, 350, 100, 300},  // left
      {200, 300, 200, 100, 300, 350, 200, 200},  // left would touch the edge: up
      {10, 300, 200, 100, 50, 350, 10, 200},     // up
      {10, 50, 200, 100, 50, 80, 210, 50},       // no room above: right
      {10, 10, 600, 300, 50, 80, 10, 310},       // down
      {10, 10, 600, 400, 50, 80, 10, 10},        // nowhere to go
      {10, 300, 200, 100, 10, 350, 10, 300},     // on the edge is not inside
      {10, 300, 200, 100, 50, 400, 10, 300},
      {10, 300, 200, 100, 700, 350, 10, 300},    // outside
  };
  for (const auto& c : cases) {
    auto box = MInfo::CreateImage(Image(), c.x, c.y, c.w, c.h);
    headless_mouse_move(c.mx, c.my);
    int fx = -1, fy = -1;
    box->drawn_position(fx, fy);
    EXPECT_EQ(fx, c.fx) << c.x << "," << c.y << " mouse " << c.mx << "," << c.my;
    EXPECT_EQ(fy, c.fy) << c.x << "," << c.y << " mouse " << c.mx << "," << c.my;
  }
}

TEST_F(MguiTest, TextBoxFrameIsDrawnWhereTheBoxJumped) {
  auto box = MInfo::CreateText("", "", 300, 300, 200, 100);
  const auto pixel = [](int x, int y) { return frame_pixels()[y * SCREEN_W + x] & 0xFFFFFFu; };
  set_clear_color(0, 0, 0);

  clear_screen();
  box->draw();
  EXPECT_NE(pixel(301, 301), 0u) << "the light frame";
  EXPECT_LT(pixel(350, 350) & 0xFF, pixel(301, 301) & 0xFF) << "the dark panel";

  // The pointer inside the box makes it step left by its 200-pixel width, so the frame is drawn at
  // x 100 instead of 300.
  headless_mouse_move(400, 350);
  clear_screen();
  box->draw();
  EXPECT_EQ(pixel(301, 301), 0u);
  EXPECT_NE(pixel(101, 301), 0u);

  // A hidden box draws nothing, and the pointer is moved out so no step aside confuses the check.
  box->invisible = 1;
  headless_mouse_move(0, 0);
  clear_screen();
  box->draw();
  EXPECT_EQ(pixel(301, 301), 0u);
}

TEST_F(MguiTest, ImageBoxScalesItsPictureAndDrawsTheLockLarger) {
  const auto solid = [](uint32_t argb) {
    Image img = create_image(10, 10, std::vector<uint32_t>(100, argb));
    mid_handle_image(img);
    return img;
  };
  const auto pixel = [](int x, int y) { return frame_pixels()[y * SCREEN_W + x] & 0xFFFFFFu; };
  // The lock picture is a global; it is kept here and put back at the end of the test.
  const Image saved_lock = level_lock_image;
  level_lock_image = solid(0xFF0000FFu);
  auto box = MInfo::CreateImage(solid(0xFFFF0000u), 300, 300, 100, 100);
  set_clear_color(0, 0, 0);

  clear_screen();
  box->draw();
  EXPECT_EQ(pixel(350, 350), 0xFF0000u);
  // The 10 by 10 picture is stretched over the 100-pixel box, so x 303 is already inside it while
  // 290 is not.
  EXPECT_EQ(pixel(303, 350), 0xFF0000u);
  EXPECT_EQ(pixel(290, 350), 0u);

  box->locked = 1;
  clear_screen();
  box->draw();
  EXPECT_EQ(pixel(350, 350), 0x0000FFu);
  EXPECT_EQ(pixel(290, 350), 0x0000FFu) << "the lock reaches 15 pixels beyond the box";
  EXPECT_EQ(pixel(280, 350), 0u);

  box->changeImage(Image());
  clear_screen();
  box->draw();
  EXPECT_EQ(pixel(350, 350), 0u) << "no picture, no lock";
  level_lock_image = saved_lock;
}

TEST(MguiMessageLines, ABodyWiderThanTheBoxBreaksAtBlanksAndInsideAWordOnlyWhenItMust) {
  // This test has no fixture, so the headless platform is set up by hand for the default font.
  platform_init(PlatformMode::Headless);
  using Lines = std::vector<std::string>;
  // The default font is 8 pixels a character: 40 pixels hold five.
  EXPECT_EQ(MGUI::wrap_message("short", 40), Lines{"short"});
  // "aa bb" exactly fills the five characters, so "cc" starts the next line.
  EXPECT_EQ(MGUI::wrap_message("aa bb cc", 40), (Lines{"aa bb", "cc"}));
  // "data/settings.txt" does not fit after "ab", so it starts a new line and is cut every five
  // characters.
  EXPECT_EQ(MGUI::wrap_message("ab data/settings.txt", 40), (Lines{"ab", "data/", "setti", "ngs.t", "xt"}));
  EXPECT_EQ(MGUI::wrap_message("", 40), Lines{""});
}

TEST_F(MguiTest, ALongMessageStaysInsideItsBox) {
  // Every glyph of this font is a solid white 64-pixel square, so any drawn letter shows as white
  // pixels.
  kewlfont = create_image(64 * 128, 64, std::vector<uint32_t>(64 * 128 * 64, 0xFFFFFFFFu), 64, 64);
  mid_handle_image(kewlfont);
  set_clear_color(0, 0, 0);
  clear_screen();
  m->drawMGUIMSG("NOT SAVED;Your record could not be saved: data/highscore/desert.txt: No space left on device");
  const auto pixel = [](int x, int y) { return frame_pixels()[y * SCREEN_W + x] & 0xFFFFFFu; };
  int outside = 0, text = 0;
  // The band y 340 to 469 is scanned: any lit pixel left of 200 or from 824 on counts as outside,
  // white pixels between count as text.
  for (int y = 340; y < 470; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) {
      if (x < 200 || x >= 824) outside += pixel(x, y) != 0 ? 1 : 0;
      else text += pixel(x, y) == 0xFFFFFFu ? 1 : 0;
    }
  }
  EXPECT_EQ(outside, 0) << "no text beside the box";
  EXPECT_GT(text, 0);
  // The font is a global; dropping it keeps the all-white glyphs out of later tests.
  kewlfont.reset();
}

}  // namespace
