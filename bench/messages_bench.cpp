// Message and error-text stores against hand-written peers doing the same
// work, measured in the same run.
#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>

namespace {

const char kMessage[] = "Disk %s is %s.";

std::string tempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

void BM_CachedMessageWithTwoArgs(benchmark::State& state) {
  const std::string path = tempPath("bench_messages.res");
  std::ofstream(path) << "# bench\n1 = " << kMessage << "\n";
  CResourceMgr mgr;
  mgr.useFile(path);
  const CMessageArgs args("disk1", "offline");
  mgr.getRawString(1);  // fill the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(mgr.getStringWithArgs(1, args));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_CachedMessageWithTwoArgs);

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
    const std::string p = tempPath("bench_errors.xml");
    std::ofstream out(p);
    out << "<?xml version=\"1.0\"?>\n<root>\n<errors>\n";
    for (int i = 0; i < 10000; ++i) {
      out << "<error id=\"" << i << "\"><reason description=\"Reason number " << i
          << " for the disk %s.\"/><suggestions><suggestion description=\""
          << (i % 3 == 0 ? "None." : "Check the disk and retry.")
          << "\"/></suggestions></error>\n";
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

}  // namespace

BENCHMARK_MAIN();
