// A player with a person's limits for the headless bot: reaction times, pointing times and errors, a
// bounded click rate and attention on one target at a time, as profiles of a newcomer and a practised player.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class Entity;

// The limits of one kind of player. Times in milliseconds, distances in screen pixels.
struct HumanProfile {
  const char* name;
  double reaction_median;      // from a new target (or the crosshair turning red) to the first response
  double reaction_spread;      // sigma of the logarithm of the reaction time
  double fitts_a, fitts_b;     // movement time = a + b * log2(distance / width + 1), b in ms per bit
  double endpoint_error;       // standard deviation of a movement's end point per pixel of its distance
  double correction_delay;     // a missed end point is seen and a corrective movement begun after this
  double pursuit_delay;        // the target position the hand follows is this old
  double pursuit_lag;          // time constant with which the cursor closes on the followed position
  double max_speed;            // pixels per second the hand moves the cursor at most
  double click_interval;       // shortest time between two clicks
  bool leads_moving_targets;   // aims and follows where a target will be, not where it was seen
  bool watches_bombs;          // turns to a bomb falling on a weakened human; otherwise airplanes only
};

// The game clock as millisecs() gives it, read without an entry in a recording's journal: what the bot
// reads to decide is not the game's, and a replay of the game alone must not expect it.
int bot_clock();

// The profiles by name ("newcomer", "practised"); nullptr for any other name.
const HumanProfile* human_profile(const std::string& name);
std::vector<std::string> human_profile_names();

// Drives the game's mouse like a person would, one frame at a time, on its own random numbers (the game's
// are left alone), so that one seed gives one game.
class HumanPilot {
 public:
  HumanPilot(const HumanProfile& profile, uint32_t seed);
  // Decides the input of the coming frame and posts it; `now` is the game clock of that frame.
  void act(int now);

 private:
  struct Point {
    double x = 0, y = 0;
  };
  enum class Phase { Idle, Reacting, Moving, Following };

  double reaction();
  double normal(double sd);
  bool still_worth(const Entity& e) const;
  std::shared_ptr<Entity> pick() const;
  Point seen(const Entity& e, double delay_ms) const;
  void start_movement(int now);
  void follow(int now);
  void maybe_click(int now);
  void post_mouse();

  const HumanProfile& profile_;
  std::mt19937 rng_;
  Point cursor_;
  bool hand_on_mouse_ = false;  // the cursor starts where the game's mouse is
  Phase phase_ = Phase::Idle;
  std::weak_ptr<Entity> target_;
  // Where the target was in the frames since attention turned to it, newest last: what the eye has seen.
  std::vector<Point> trail_;
  int phase_until_ = 0;
  Point move_from_, move_to_;
  int move_start_ = 0, move_time_ = 1;
  int lock_seen_ = -1;         // when the crosshair was first seen red on the current lock
  int click_after_ = 0;        // a reaction after seeing it red
  int last_click_ = -1000000;
  int next_look_ = 0;          // when the practised eye next checks for a more urgent target
  int now_ = 0;                // the game clock of the frame being decided
  int target_since_ = 0;       // when attention turned to the current target
  int last_red_ = -1000000;    // when the crosshair was last seen red
  // A target the player could not lock on for a long while, and until when they leave it alone.
  std::weak_ptr<Entity> given_up_;
  int given_up_until_ = 0;
};
