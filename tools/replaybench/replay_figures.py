#!/usr/bin/env python3
"""Figures of records proven by replay: replays per minute per core for the shipped Time Attack levels, and
the replay queue under a burst of uploads.

Starts pellaron-scores (release build) on a free loopback port with a SQLite file in a temporary folder, lets
pellaron-bot win each ta_* level with the "Internet" connection (the game uploads its recording), times the
replay of each downloaded recording with the game itself (user + system CPU), then posts one recording for
BURST hand-made records at once and follows the queue until it is empty.

  tools/replaybench/replay_figures.py BUILD_DIR [--burst 100] [--workers 1] [--queue 64]
"""
import argparse
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


def kodiere(hex_text, key):
    masks = [(max(r, 1) * 7459) % 256 for r in key]
    out = []
    for j in range(len(hex_text) // 2):
        b = int(hex_text[2 * j:2 * j + 2], 16) ^ masks[j % 4]
        out.append("%02X" % b)
    return "".join(out)


def insert_query(map_name, nick, time_ms, score, version, checksum, key):
    def text(s):
        return "".join("%02X" % (ord(c) & 255) for c in s)
    m, n, v, c = (kodiere(text(s), key) for s in (map_name, nick, version, str(checksum)))
    t = kodiere("%08X" % (time_ms & 0xFFFFFFFF), key)
    s = kodiere("%08X" % (score & 0xFFFFFFFF), key)
    k = "".join("%02X" % r for r in key)
    lengths = "".join("%02X" % ((len(f) // 2) & 255) for f in (m, n, v, c))
    return "?action=insert_highscore&" + lengths + m + t + n + s + k + v + c


def http(port, method, path, body=None, ctype=None):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body, method=method)
    if ctype:
        req.add_header("Content-Type", ctype)
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def status_kb(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_kb(pid):
    return status_kb(pid, "VmRSS")


def peak_rss_kb(pid):
    return status_kb(pid, "VmHWM")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--burst", type=int, default=100)
    ap.add_argument("--workers", type=int, default=1)
    ap.add_argument("--queue", type=int, default=64)
    ap.add_argument("--repeat", type=int, default=1, help="replays of each recording; the least CPU time is shown")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    game_dir = os.path.join(build, "game")
    levels = sorted(d for d in os.listdir(os.path.join(game_dir, "data")) if d.startswith("ta_"))
    work = tempfile.mkdtemp(prefix="pellaron-replay-figures-")
    service = subprocess.Popen(
        [os.path.join(build, "pellaron-scores"), "--port", "0", "--db", "sqlite:" + work + "/scores.db", "--game",
         game_dir, "--verify-workers", str(a.workers), "--verify-queue", str(a.queue), "--insert-limit", "0",
         "--log", work + "/scores.log"], stdout=subprocess.PIPE, text=True)
    port = 0
    for line in service.stdout:
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if m:
            port = int(m.group(1))
            break
    try:
        print("| level | game time | recording | replay wall | replay CPU (user+sys) | replays/min/core | load avg |")
        print("|---|---|---|---|---|---|---|")
        recordings = {}
        for level in levels:
            bot = subprocess.run([os.path.join(game_dir, "pellaron-bot"), "--no-idle", "--time-attack", "Internet",
                                  "--host", "127.0.0.1:%d" % port, "--nick", "FIG", level],
                                 capture_output=True, text=True)
            record = None
            for _ in range(1200):
                st, body = http(port, "GET", "/api/scores?map=%s&count=100" % level)
                rows = [r for r in json.loads(body)["scores"] if r["nick"] == "FIG"] if st == 200 else []
                if rows and rows[0]["state"] != "unverified":
                    record = rows[0]
                    break
                time.sleep(0.5)
            if not record or record["state"] != "verified":
                print("| %s | not verified: %s | | | | | |" % (level, (record or {}).get("state", "none")))
                sys.stderr.write(bot.stdout[-2000:] + bot.stderr[-2000:])
                continue
            st, rec = http(port, "GET", record["replay"])
            path = os.path.join(work, level + ".rec")
            with open(path, "wb") as f:
                f.write(rec)
            recordings[level] = (rec, record)
            walls, cpus = [], []
            for _ in range(max(1, a.repeat)):
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                t0 = time.monotonic()
                r = subprocess.run([os.path.join(game_dir, "pellaron"), "--replay", path, "--fast", "--headless"],
                                   capture_output=True, text=True, env=dict(os.environ, TMPDIR=work))
                walls.append(time.monotonic() - t0)
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                cpus.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
                if r.returncode != 0:
                    sys.stderr.write(r.stdout + r.stderr)
            cpu, wall = min(cpus), min(walls)
            print("| %s | %s | %d KB | %.2f s | %.2f s | %.1f | %.2f |" % (
                level, record["time_text"], len(rec) // 1024, wall, cpu, 60.0 / cpu if cpu > 0 else 0,
                os.getloadavg()[0]))
        if not recordings or a.burst <= 0:
            return
        # The burst: BURST hand-made records of one level, each sent the level's recording at once.
        level, (rec, record) = sorted(recordings.items(), key=lambda kv: len(kv[1][0]))[0]
        checksum = json.loads(http(port, "GET", "/api/maps")[1])
        checksum = [m for m in checksum["maps"] if m["map"] == level][0]["checksum"]
        keys = []
        for i in range(a.burst):
            key = [random.randint(1, 255) for _ in range(4)]
            q = insert_query(level, "B%03d" % i, record["time"], record["score"], "1.36", checksum, key)
            http(port, "POST", "/highscore.php" + q, q.encode(), "text/plain")
            keys.append(key)
        rss_before = rss_kb(service.pid)
        statuses = {}
        t0 = time.monotonic()
        for key in keys:
            st, _ = http(port, "POST", "/api/replays?map=%s&key=%s" % (level, "".join("%02X" % r for r in key)), rec,
                         "application/octet-stream")
            statuses[st] = statuses.get(st, 0) + 1
        posted = time.monotonic() - t0
        accepted = statuses.get(202, 0)
        judged = verified = rejected = 0
        while True:
            rejected = len(re.findall(r"<tr><td class=\"num\"><a class=\"proof\"", http(port, "GET", "/operator")[1].decode()))
            st, body = http(port, "GET", "/api/scores?map=%s&count=1000&verified=1" % level)
            verified = len([r for r in json.loads(body)["scores"] if r["nick"].startswith("B")]) if st == 200 else 0
            judged = verified + rejected
            if judged >= accepted or time.monotonic() - t0 > 3600:
                break
            time.sleep(1)
        drained = time.monotonic() - t0
        print()
        print("burst of %d uploads of %s (%d KB) with %d worker(s), queue %d: answers %s in %.2f s; "
              "verdicts: %d verified, %d rejected (another nick), %d left unverified; the queue empty after %.1f s "
              "(%.2f s a replay); service RSS %d KB before the burst, peak (VmHWM) %d KB; load avg %.2f" %
              (a.burst, level, len(rec) // 1024, a.workers, a.queue,
               ", ".join("%d x %d" % (n, s) for s, n in sorted(statuses.items())), posted, verified, rejected,
               a.burst - judged, drained, drained / judged if judged else 0, rss_before, peak_rss_kb(service.pid),
               os.getloadavg()[0]))
    finally:
        service.send_signal(signal.SIGTERM)
        service.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
