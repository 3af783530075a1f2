// The leaderboard's HTML pages. Every text that comes from a map folder or a player is escaped.
#include "scores/web.h"

#include "scores/text.h"

namespace {

// Fixed column widths, so that the tables of the front page line up whatever their rows hold.
const char* const STYLE = R"(
*{box-sizing:border-box}
body{margin:0;font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#15171c;color:#e8e8e8;line-height:1.4}
header{background:#7a1c1c;padding:.8rem 1rem}
header h1{margin:0;font-size:1.4rem}
header a{color:#fff;text-decoration:none}
main{max-width:56rem;margin:0 auto;padding:.5rem}
section{background:#1f232b;border-radius:.5rem;margin:.8rem 0;padding:.6rem .8rem}
h2{margin:.2rem 0 .5rem;font-size:1.15rem}
h2 a{color:#8fd18f}
.count{color:#9aa;font-size:.85rem;font-weight:normal}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums;table-layout:fixed}
th.pos{width:4.5rem}th.time{width:6.5rem}th.score{width:7.5rem}th.date{width:7.5rem}
th,td{padding:.3rem .45rem;text-align:left;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
th{color:#bbb;font-weight:600;border-bottom:1px solid #444}
tr:nth-child(even) td{background:#262b34}
td.num,th.num{text-align:right}
td.nick{white-space:normal;word-break:break-all}
.empty{color:#9aa}
nav.pages{display:flex;gap:1rem;justify-content:center;margin:1rem 0}
nav.pages a{color:#8fd18f}
footer{color:#778;font-size:.8rem;text-align:center;padding:1rem}
th.proof{width:7.5rem}
a.proof{color:#8fd18f;text-decoration:none;font-weight:600}
.unverified{color:#778}
p.switch{margin:.3rem .2rem;font-size:.9rem}p.switch a{color:#8fd18f}
code{background:#0d0f12;padding:.1rem .3rem;border-radius:.2rem}
@media (max-width:30rem){th,td{padding:.25rem .3rem;font-size:.9rem}.date{display:none}
th.pos{width:3.6rem}th.time{width:5.4rem}th.score{width:6.2rem}}
)";

// Opens every page: the escaped title, the inline STYLE and a header linking to "/", then an open
// <main> that FOOT closes, so each render_ function appends FOOT last.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + html_escape(title) + "</title><style>" + STYLE +
         "</style></head><body><header><h1><a href=\"/\">Pellaron highscores</a></h1></header><main>\n";
}

const char* const FOOT = "</main><footer>Time Attack records, fastest first.</footer></body></html>\n";

// A verified record's mark links its recording; the others say what they are.
std::string proof_cell(const protocol::Record& r) {
  // Only a verified record gets a link, to its public recording; the href is escaped for the
  // attribute.
  if (r.proof == protocol::PROOF_VERIFIED)
    return "<a class=\"proof\" href=\"" + html_escape(replay_link(r.id)) +
           "\" title=\"Checked by replaying it; download the recording\">&#10003; verified</a>";
  // An empty proof reads "unverified"; any other proof value is shown escaped as it stands.
  return "<span class=\"unverified\">" + html_escape(r.proof.empty() ? std::string("unverified") : r.proof) + "</span>";
}

// verified_only changes only the wording of the empty-table message; the caller has already chosen
// which records to pass.
std::string table(const std::vector<protocol::Record>& records, bool verified_only = false) {
  if (records.empty())
    return verified_only ? "<p class=\"empty\">No verified records yet.</p>\n" : "<p class=\"empty\">No records yet.</p>\n";
  std::string out =
      "<div class=\"scroll\"><table><thead><tr><th class=\"num pos\">Pos</th><th>Nick</th>"
      "<th class=\"num time\">Time</th><th class=\"num score\">Score</th><th class=\"date\">Date</th>"
      "<th class=\"proof\">Replay</th></tr></thead><tbody>\n";
  for (const auto& r : records) {
    // The position cell prints the record's own position rather than its row index, so a later
    // page shows true ranks; the nick is the only player text here and is escaped.
    out += "<tr><td class=\"num\">" + std::to_string(r.position) + ".</td><td class=\"nick\">" + html_escape(r.nick) +
           "</td><td class=\"num\">" + format_time(r.time) + "</td><td class=\"num\">" + std::to_string(r.score) +
           "</td><td class=\"date\">" + format_date(r.date) + "</td><td>" + proof_cell(r) + "</td></tr>\n";
  }
  return out + "</tbody></table></div>\n";
}

// The switch between every record and the verified ones, and how a downloaded recording is watched.
std::string proof_switch(const std::string& here, bool verified_only) {
  // The link to the other view: with verified_only it is `here` itself, which callers pass without
  // "verified=1"; otherwise the parameter is appended after "?" or "&", e.g. "/" gives
  // "/?verified=1".
  const std::string other = verified_only ? here : here + (here.find('?') == std::string::npos ? "?" : "&") + "verified=1";
  return "<p class=\"switch\">" +
         std::string(verified_only ? "Showing verified records only. <a href=\"" : "Showing every record. <a href=\"") +
         html_escape(other) + "\">" + (verified_only ? "Show every record" : "Show verified records only") +
         "</a>. A &#10003; verified record was played back by the service; watch its recording with "
         "<code>pellaron --replay FILE</code>.</p>\n";
}

// Page 0 or 1 adds no page parameter, so the first page has one address; for map M, (3, true)
// gives "/map/M?page=3&verified=1" and (1, true) gives "/map/M?verified=1".
std::string map_href(const std::string& map, int page = 0, bool verified_only = false) {
  std::string href = "/map/" + url_encode(map);
  if (page > 1) href += "?page=" + std::to_string(page);
  if (verified_only) href += std::string(page > 1 ? "&" : "?") + "verified=1";
  return href;
}

// The same href, escaped for use inside an href attribute.
std::string map_link(const std::string& map, int page = 0, bool verified_only = false) {
  return html_escape(map_href(map, page, verified_only));
}

}  // namespace

// The id in decimal, e.g. 42 gives "/replays/42.rec".
std::string replay_link(int64_t id) { return "/replays/" + std::to_string(id) + ".rec"; }

std::string render_index(const std::vector<MapBoard>& boards, bool verified_only) {
  std::string out = head("Pellaron highscores");
  out += proof_switch("/", verified_only);
  // With no boards the loop below adds nothing, so this message is the page's only section.
  if (boards.empty()) out += "<section><p class=\"empty\">No maps are served.</p></section>\n";
  for (const auto& b : boards) {
    // b.records is the map's whole count, which can exceed the rows of b.top shown beneath it.
    out += "<section><h2><a href=\"" + map_link(b.map, 0, verified_only) + "\">" + html_escape(b.title) +
           "</a> <span class=\"count\">" + std::to_string(b.records) + (b.records == 1 ? " record" : " records") +
           "</span></h2>\n";
    out += table(b.top, verified_only);
    out += "</section>\n";
  }
  return out + FOOT;
}

std::string render_map_page(const std::string& map, const std::string& title, int total, int page, int page_size,
                            const std::vector<protocol::Record>& records, bool verified_only) {
  // Ceiling division, e.g. 45 records at 20 a page give 3 pages; no records still give one page,
  // so the heading reads "page 1 of 1". page_size must be above zero when total is.
  const int pages = total > 0 ? (total + page_size - 1) / page_size : 1;
  std::string out = head(title + " - Pellaron highscores");
  out += "<section><h2>" + html_escape(title) + " <span class=\"count\">" + std::to_string(total) +
         (total == 1 ? " record" : " records") + ", page " + std::to_string(page) + " of " + std::to_string(pages) +
         "</span></h2>\n";
  // map_href(map) carries no page, so switching views always lands on the first page.
  out += proof_switch(map_href(map), verified_only);
  out += table(records, verified_only);
  out += "</section>\n<nav class=\"pages\">";
  // Tables run fastest first, so the previous page holds faster times; each arrow keeps the
  // current view.
  if (page > 1) out += "<a href=\"" + map_link(map, page - 1, verified_only) + "\">&larr; faster</a>";
  out += "<a href=\"/\">all maps</a>";
  // No next link on the last page; with pages forced to 1 for an empty map, neither arrow appears.
  if (page < pages) out += "<a href=\"" + map_link(map, page + 1, verified_only) + "\">slower &rarr;</a>";
  out += "</nav>\n";
  return out + FOOT;
}

std::string render_rejected_page(const std::vector<protocol::Record>& rejected) {
  std::string out = head("Rejected records - Pellaron highscores");
  out += "<section><h2>Rejected records <span class=\"count\">" + std::to_string(rejected.size()) +
         "</span></h2>\n<p class=\"switch\">Their replays did not give the record that was inserted; they are hidden "
         "from the public tables. Only this machine sees this page.</p>\n";
  // The table head is written only for a non-empty list, and the closing tags further down test
  // the same condition so the markup stays paired.
  if (rejected.empty()) out += "<p class=\"empty\">None.</p>\n";
  else
    out += "<div class=\"scroll\"><table><thead><tr><th class=\"num pos\">Id</th><th>Map</th><th>Nick</th>"
           "<th class=\"num time\">Time</th><th class=\"num score\">Score</th><th>First difference</th></tr></thead>"
           "<tbody>\n";
  for (const auto& r : rejected)
    out += "<tr><td class=\"num\"><a class=\"proof\" href=\"" +
           html_escape("/operator/replays/" + std::to_string(r.id) + ".rec") + "\">" + std::to_string(r.id) +
           "</a></td><td>" + html_escape(r.map) + "</td><td class=\"nick\">" + html_escape(r.nick) +
           "</td><td class=\"num\">" + format_time(r.time) + "</td><td class=\"num\">" + std::to_string(r.score) +
           "</td><td class=\"nick\">" + html_escape(r.proof_note) + "</td></tr>\n";
  if (!rejected.empty()) out += "</tbody></table></div>\n";
  return out + "</section>\n" + FOOT;
}

std::string render_message_page(const std::string& title, const std::string& message) {
  // Both title and message are escaped, so callers may pass any text.
  return head(title) + "<section><h2>" + html_escape(title) + "</h2><p>" + html_escape(message) + "</p></section>\n" +
         FOOT;
}
