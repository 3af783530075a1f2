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
@media (max-width:30rem){th,td{padding:.25rem .3rem;font-size:.9rem}.date{display:none}
th.pos{width:3.6rem}th.time{width:5.4rem}th.score{width:6.2rem}}
)";

std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + html_escape(title) + "</title><style>" + STYLE +
         "</style></head><body><header><h1><a href=\"/\">Pellaron highscores</a></h1></header><main>\n";
}

const char* const FOOT = "</main><footer>Time Attack records, fastest first.</footer></body></html>\n";

std::string table(const std::vector<protocol::Record>& records) {
  if (records.empty()) return "<p class=\"empty\">No records yet.</p>\n";
  std::string out =
      "<div class=\"scroll\"><table><thead><tr><th class=\"num pos\">Pos</th><th>Nick</th>"
      "<th class=\"num time\">Time</th><th class=\"num score\">Score</th><th class=\"date\">Date</th></tr></thead>"
      "<tbody>\n";
  for (const auto& r : records) {
    out += "<tr><td class=\"num\">" + std::to_string(r.position) + ".</td><td class=\"nick\">" + html_escape(r.nick) +
           "</td><td class=\"num\">" + format_time(r.time) + "</td><td class=\"num\">" + std::to_string(r.score) +
           "</td><td class=\"date\">" + format_date(r.date) + "</td></tr>\n";
  }
  return out + "</tbody></table></div>\n";
}

std::string map_link(const std::string& map, int page = 0) {
  std::string href = "/map/" + url_encode(map);
  if (page > 1) href += "?page=" + std::to_string(page);
  return html_escape(href);
}

}  // namespace

std::string render_index(const std::vector<MapBoard>& boards) {
  std::string out = head("Pellaron highscores");
  if (boards.empty()) out += "<section><p class=\"empty\">No maps are served.</p></section>\n";
  for (const auto& b : boards) {
    out += "<section><h2><a href=\"" + map_link(b.map) + "\">" + html_escape(b.title) + "</a> <span class=\"count\">" +
           std::to_string(b.records) + (b.records == 1 ? " record" : " records") + "</span></h2>\n";
    out += table(b.top);
    out += "</section>\n";
  }
  return out + FOOT;
}

std::string render_map_page(const std::string& map, const std::string& title, int total, int page, int page_size,
                            const std::vector<protocol::Record>& records) {
  const int pages = total > 0 ? (total + page_size - 1) / page_size : 1;
  std::string out = head(title + " - Pellaron highscores");
  out += "<section><h2>" + html_escape(title) + " <span class=\"count\">" + std::to_string(total) +
         (total == 1 ? " record" : " records") + ", page " + std::to_string(page) + " of " + std::to_string(pages) +
         "</span></h2>\n";
  out += table(records);
  out += "</section>\n<nav class=\"pages\">";
  if (page > 1) out += "<a href=\"" + map_link(map, page - 1) + "\">&larr; faster</a>";
  out += "<a href=\"/\">all maps</a>";
  if (page < pages) out += "<a href=\"" + map_link(map, page + 1) + "\">slower &rarr;</a>";
  out += "</nav>\n";
  return out + FOOT;
}

std::string render_message_page(const std::string& title, const std::string& message) {
  return head(title) + "<section><h2>" + html_escape(title) + "</h2><p>" + html_escape(message) + "</p></section>\n" +
         FOOT;
}
