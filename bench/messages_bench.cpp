// Message and error-text stores against hand-written peers doing the same
// work, measured in the same run.
#include <clirt/display_error.h>
#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>
#include <clirt/string_util.h>

#include "core/messages/format_args.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char kMessage[] = "Disk %s is %s.";

// The files of the benchmarks, in a private directory that goes when the
// program ends.
const clirt_test::TempDir& benchDir() {
  static const clirt_test::TempDir dir;
  return dir;
}

void BM_CachedMessageWithTwoArgs(benchmark::State& state) {
  const std::string path = benchDir().file("bench_messages.res");
  std::ofstream(path) << "# bench\n1 = " << kMessage << "\n";
  CResourceMgr mgr;
  mgr.useFile(path);
  const CMessageArgs args("disk1", "offline");
  mgr.getRawString(1);  // fill the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(mgr.getStringWithArgs(1, args));
  }
}
BENCHMARK(BM_CachedMessageWithTwoArgs);

// The expansion alone, without the two scope traces of the lookup.
void BM_FormatWithArgsOnly(benchmark::State& state) {
  const std::string text = kMessage;
  const CMessageArgs args("disk1", "offline");
  for (auto _ : state) {
    benchmark::DoNotOptimize(clirt::formatWithArgs(text, args));
  }
}
BENCHMARK(BM_FormatWithArgsOnly);

// The peer: a hash-map lookup and a plain "%s" substitution.
std::string substitute(const std::string& text, const std::string& a, const std::string& b) {
  std::string out;
  out.reserve(text.size() + a.size() + b.size());
  const std::string* next[] = {&a, &b};
  unsigned used = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && used < 2) {
      out += *next[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void BM_UnorderedMapWithSubstitution(benchmark::State& state) {
  std::unordered_map<unsigned int, std::string> table{{1, kMessage}};
  const std::string a = "disk1";
  const std::string b = "offline";
  for (auto _ : state) {
    auto it = table.find(1);
    benchmark::DoNotOptimize(substitute(it->second, a, b));
  }
}
BENCHMARK(BM_UnorderedMapWithSubstitution);

const std::string& errorFile() {
  static const std::string path = [] {
    const std::string p = benchDir().file("bench_errors.xml");
    std::ofstream out(p);
    out << "<?xml version=\"1.0\"?>\n<root>\n<errors>\n";
    for (int i = 0; i < 10000; ++i) {
      out << "<error id=\"" << i << "\"><reason description=\"Reason number " << i
          << " for the disk %s.\"/><suggestions><suggestion description=\""
          << (i % 3 == 0 ? "None." : "Check the disk and retry.") << "\"/></suggestions></error>\n";
    }
    out << "</errors>\n</root>\n";
    return p;
  }();
  return path;
}

void BM_ErrorCodeMgrUseFile(benchmark::State& state) {
  const std::string& path = errorFile();
  for (auto _ : state) {
    CErrorCodeMgr mgr;
    benchmark::DoNotOptimize(mgr.useFile(path));
  }
}
BENCHMARK(BM_ErrorCodeMgrUseFile)->Unit(benchmark::kMillisecond);

// The peer: the same document loaded and walked, every attribute read,
// nothing stored.
void BM_BareTinyxml2Walk(benchmark::State& state) {
  const std::string& path = errorFile();
  for (auto _ : state) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.LoadFile(path.c_str());
    size_t bytes = 0;
    tinyxml2::XMLElement* errors = doc.FirstChildElement()->FirstChildElement("errors");
    for (tinyxml2::XMLElement* e = errors->FirstChildElement("error"); e != nullptr;
         e = e->NextSiblingElement()) {
      bytes += std::strlen(e->Attribute("id"));
      bytes += std::strlen(e->FirstChildElement("reason")->Attribute("description"));
      bytes += std::strlen(e->FirstChildElement("suggestions")
                               ->FirstChildElement("suggestion")
                               ->Attribute("description"));
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareTinyxml2Walk)->Unit(benchmark::kMillisecond);

const char kTemplate[] =
    "Error: Disk ##00 in enclosure ##01 slot ##02 is ##03 {0:offline;1:online;2:degraded}."
    "\nSuggestion: Check the disk.";
const char kResponse[] = "disk7,enc2,13,2";

void BM_ErrorMsgByrsp(benchmark::State& state) {
  CErrorCodeMgr store;
  store.m_errMap[7] = kTemplate;
  CIODisplayError renderer(store);
  std::string msg;
  std::string err;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer.getErrorMsgByrsp(kResponse, 7, msg, err));
  }
}
BENCHMARK(BM_ErrorMsgByrsp);

// The peer: the template cut once into literal pieces and places (with their
// value maps parsed); each call splits the response and joins the pieces.
struct Piece {
  std::string literal;
  int index;  // -1: literal only
  std::map<std::string, std::string> valueMap;
};

std::vector<Piece> presplit() {
  return {{"Error: Disk ", 0, {}},
          {" in enclosure ", 1, {}},
          {" slot ", 2, {}},
          {" is ", 3, {{"0", "offline"}, {"1", "online"}, {"2", "degraded"}}},
          {".\nSuggestion: Check the disk.", -1, {}}};
}

void BM_PresplitTemplate(benchmark::State& state) {
  std::unordered_map<int, std::vector<Piece>> compiled{{7, presplit()}};
  std::string msg;
  for (auto _ : state) {
    const std::string rsp = kResponse;
    std::vector<std::string> params;
    std::string::size_type from = 0;
    while (from <= rsp.size()) {
      std::string::size_type comma = rsp.find(',', from);
      if (comma == std::string::npos) comma = rsp.size();
      if (comma > from) params.push_back(rsp.substr(from, comma - from));
      from = comma + 1;
    }
    msg.clear();
    for (const Piece& piece : compiled.find(7)->second) {
      msg += piece.literal;
      if (piece.index < 0) continue;
      if (static_cast<size_t>(piece.index) >= params.size()) {
        msg += "--";
        continue;
      }
      std::string value = params[piece.index];
      auto mapped = piece.valueMap.find(value);
      if (mapped != piece.valueMap.end()) value = mapped->second;
      TransferSpecialChar(value);
      msg += value;
    }
    benchmark::DoNotOptimize(msg);
  }
}
BENCHMARK(BM_PresplitTemplate);

}  // namespace

BENCHMARK_MAIN();
