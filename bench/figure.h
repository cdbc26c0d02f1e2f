#pragma once
// One measured figure beside its limit, printed as a line that bench/run.sh gathers into the
// table: FIGURE|name|measured|limit|ratio|goal|met
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace dovoze::bench {

struct Figure {
  std::string name;
  std::string measured;          // with its unit
  std::string limit;             // with its unit and what it derives from
  std::optional<double> ratio;   // measured over its reference, when there is one
  std::string goal;              // the bound on the ratio, "≤ 1.10"; empty: none
  bool met = true;
};

inline std::string Format(const char* format, double value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A ratio to stay at or under (at_most) or at or over; 0 over 0 meets either.
inline Figure RatioFigure(std::string name, std::string measured, std::string limit, double value,
                          double reference, double bound, bool at_most) {
  Figure figure{std::move(name), std::move(measured), std::move(limit), std::nullopt, "", true};
  figure.goal = (at_most ? "≤ " : "≥ ") + Format("%.2f", bound);
  if (value == 0 && reference == 0) return figure;
  figure.ratio = reference == 0 ? INFINITY : value / reference;
  figure.met = at_most ? *figure.ratio <= bound : *figure.ratio >= bound;
  return figure;
}

inline void Print(const Figure& figure) {
  std::string ratio = figure.ratio ? Format("%.2f", *figure.ratio) : "–";
  std::string goal = figure.goal.empty() ? "–" : figure.goal;
  std::string met = figure.goal.empty() ? "–" : figure.met ? "yes" : "NO";
  std::printf("FIGURE|%s|%s|%s|%s|%s|%s\n", figure.name.c_str(), figure.measured.c_str(),
              figure.limit.c_str(), ratio.c_str(), goal.c_str(), met.c_str());
  std::fflush(stdout);
}

}  // namespace dovoze::bench
