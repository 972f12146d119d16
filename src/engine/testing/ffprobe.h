// What the `ffprobe` command of this machine (Debian's ffmpeg package) says of a media file, for
// tests that check a written file with a reader that is not our own. Header only, any level's
// tests; the thread of the test. A test skips with a message when the command is missing.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

struct ProbedStream {
  std::map<std::string, std::string> fields;  // codec_type, codec_name, duration, …
  std::string operator[](const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
  }
  double number(const std::string& key) const { return std::atof((*this)[key].c_str()); }
};

struct Probe {
  bool accepted = false;  // exit status 0 and not a word on its error output
  std::string errors;
  std::map<int, ProbedStream> streams;
  // The first stream of a type ("audio", "video"), if any.
  const ProbedStream* first(const std::string& type) const {
    for (const auto& [i, s] : streams)
      if (s["codec_type"] == type) return &s;
    return nullptr;
  }
};

// A word for the shell, whatever it holds.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool HaveFfprobe() {
  return std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

// Probes `path` with every stream's packets counted (so a broken packet shows as an error).
inline Probe RunFfprobe(const std::filesystem::path& path) {
  const std::filesystem::path err = path.string() + ".probe-errors";
  const std::string cmd = "ffprobe -v error -count_packets -show_streams -of flat=s=_ " +
                          ShellQuote(path.string()) + " 2>" + ShellQuote(err.string());
  Probe p;
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return p;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  const int status = pclose(out);
  {
    std::ifstream in(err);
    p.errors.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(err);
  p.accepted = WIFEXITED(status) && WEXITSTATUS(status) == 0 && p.errors.empty();
  // Lines such as streams_stream_1_codec_name="aac".
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    const std::string prefix = "streams_stream_";
    const size_t eq = line.find('=');
    if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
    const size_t us = line.find('_', prefix.size());
    if (us == std::string::npos || us > eq) continue;
    const int index = std::atoi(line.substr(prefix.size(), us - prefix.size()).c_str());
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    p.streams[index].fields[line.substr(us + 1, eq - us - 1)] = value;
  }
  return p;
}

struct ProbedPacket {
  int stream = 0;
  double time = 0;    // presentation time, seconds
  long long pos = 0;  // byte offset in the file
};

// Every packet of the file, in the order of its bytes in the file.
inline std::vector<ProbedPacket> FfprobePackets(const std::filesystem::path& path) {
  const std::string cmd =
      "ffprobe -v error -show_entries packet=stream_index,pts_time,pos -of csv=p=0 " +
      ShellQuote(path.string()) + " 2>/dev/null";
  std::vector<ProbedPacket> packets;
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return packets;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    ProbedPacket k;
    if (std::sscanf(line, "%d,%lf,%lld", &k.stream, &k.time, &k.pos) == 3) packets.push_back(k);
  }
  pclose(out);
  std::sort(packets.begin(), packets.end(),
            [](const ProbedPacket& a, const ProbedPacket& b) { return a.pos < b.pos; });
  return packets;
}

}  // namespace engine::testing
