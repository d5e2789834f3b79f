// Saving the archive's settings file "Dossaly.ini" with its document list (1,000, 10,000 and
// 100,000 documents) and three document types, as the archive window saves it after every
// deletion, rename and at the end: it reads the stored counts, rewrites the whole file once and
// makes it durable. The peer writes the same bytes with one write and one fsync into a
// temporary file, renames it over the file and flushes the folder, as the real path does.
// Goal: within 2x of the peer at every size, which only a write linear in the documents meets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/dossaly_settings.h"
#include "archive/dy_doc_type_info.h"

namespace qv {
namespace {

class Folder {
public:
  Folder() {
    char pattern[] = "/tmp/qvbench-catalogue-XXXXXX";
    dir_ = std::string(mkdtemp(pattern)) + "/";
  }
  ~Folder() { std::filesystem::remove_all(dir_); }
  const std::string& Path() const { return dir_; }

private:
  std::string dir_;
};

const Folder& TheFolder() {
  static Folder folder;
  return folder;
}

std::string DocName(int i) { return "Weekly-20260504-" + std::to_string(i); }

void MakeLists(int count, TDY_OwnedList<TDY_DocInfo>& docs, TDY_DocTypeList& types) {
  for (int i = 0; i < count; ++i) {
    auto d = std::make_unique<TDY_DocInfo>();
    d->Name = DocName(i);
    d->FileName = "Weekly/" + DocName(i) + ".xml";
    d->TypeID = 1 + i % 3;
    d->DocOpen = i % 100 == 0;
    docs.Add(std::move(d));
  }
  for (int id : {1, 2, 3}) {
    auto t = std::make_unique<TDY_DocTypeInfo>();
    t->ID = id;
    t->Name = "Type" + std::to_string(id);
    t->FileName = t->Name + ".dyt";
    types.Add(std::move(t));
  }
  types.MaxDocTypeID = 3;
}

void UseFileFor(int count) {
  ResetArchiveGlobals();
  ArchiveIniFile = TheFolder().Path() + "Dossaly-" + std::to_string(count) + ".ini";
  ArchiveDataPath = TheFolder().Path() + "Dossaly/";
}

// The file's bytes by plain code, as the settings file holds them after a save.
std::string PlainBytes(int count) {
  std::ostringstream out;
  const char* nl = "\r\n";
  out << "[Dossaly]" << nl << "DataPath=" << ArchiveDataPath << nl << "UseWinLogon=0" << nl << "PwdOnStartup=1" << nl
      << "PwdOnSign=1" << nl << "SendEmailOnAlarmOffline=0" << nl << "SendEmailOnAlarmRecorder=0" << nl
      << "AlwaysSendAlarmEmail=0" << nl << "SendAlarmEmailInterval=h00n15s00e" << nl << "InactInterval=5" << nl
      << "UseInactTimer=0" << nl << "NumDocs=" << count << nl << "NumDocTypes=3" << nl << "MaxDocTypeID=3" << nl;
  for (int i = 0; i < count; ++i)
    out << "[Document" << i << "]" << nl << "Name=" << DocName(i) << nl << "FileName=Weekly/" << DocName(i) << ".xml"
        << nl << "DocTypeID=" << 1 + i % 3 << nl << "DocOpen=" << (i % 100 == 0 ? 1 : 0) << nl;
  for (int id : {1, 2, 3})
    out << "[DocType" << id - 1 << "]" << nl << "DocTypeID=" << id << nl << "Name=Type" << id << nl << "FileName=Type"
        << id << ".dyt" << nl;
  return out.str();
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_SaveSettings(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  UseFileFor(count);
  TDY_OwnedList<TDY_DocInfo> docs;
  TDY_DocTypeList types;
  MakeLists(count, docs, types);
  SaveDossalySettings(docs, types);  // the steady state: the file holds the list already
  if (FileBytes(ArchiveIniFile) != PlainBytes(count)) state.SkipWithError("the file differs from the peer's bytes");
  for (auto _ : state) SaveDossalySettings(docs, types);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(ArchiveIniFile));
}

// One write and one fsync of the same bytes into a new file, renamed over the old one, the
// folder flushed.
void BM_PlainWritePeer(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  UseFileFor(count);
  const std::string bytes = PlainBytes(count);
  const std::string target = ArchiveIniFile + ".peer";
  const std::string temp = TheFolder().Path() + ".peer.tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("peer write failed");
      break;
    }
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    const int dir = ::open(TheFolder().Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// Each size's save and peer one after the other, so that both meet the same load of a shared
// machine.
BENCHMARK(BM_SaveSettings)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWritePeer)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSettings)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWritePeer)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSettings)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWritePeer)->Arg(100000)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Keeps the real time per iteration of every run, round by round, for the medians printed at the
// end.
class Reporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ms[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<double> Of(const std::string& name, int arg) const {
    auto it = ms.find(name + "/" + std::to_string(arg) + "/real_time");
    if (it == ms.end()) it = ms.find(name + "/" + std::to_string(arg));
    return it == ms.end() ? std::vector<double>() : it->second;
  }
  std::map<std::string, std::vector<double>> ms;
};

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qv::Reporter reporter;
  // Several rounds on a shared machine; the ratio of each round's pair, and their median.
  const int rounds = std::getenv("QV_BENCH_BRIEF") ? 1 : 5;
  for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int n : {1000, 10000, 100000}) {
    const std::vector<double> ours = reporter.Of("BM_SaveSettings", n), peer = reporter.Of("BM_PlainWritePeer", n);
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(ours.size(), peer.size()); ++i)
      if (peer[i] > 0) ratios.push_back(ours[i] / peer[i]);
    std::printf("%-48s %10.3f ms %10.3f ms  ratio %6.2f  (median of %zu rounds; goal within 2x)\n",
                ("save Dossaly.ini / one write + fsync, " + std::to_string(n) + " documents").c_str(), qv::Median(ours),
                qv::Median(peer), qv::Median(ratios), ratios.size());
  }
}
