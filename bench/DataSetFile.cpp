// Loading a data-set file into an instance's data set, as the data-set method does at OK:
// files well beyond the size of a data set (a few kilobytes), with a section per element (each
// followed by comment lines up to its share of the size), of many short sections, and of a
// single long line. A file beyond 1 MiB is refused before it is read.

#include "support/Instance.h"

#include "interfaces/kpm/DataSet.h"
#include "methods/DataSetFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fuzzsupport::Instance;

// A file of about `bytes` bytes beside the benchmark: the instance's data-set file with every
// section padded by comment lines to an equal share of the size.
fs::path sectionPerElementFile(Instance& instance, std::size_t bytes) {
    const std::string saved =
        dtm::dataSetFileText(instance.context.get_DataSet(), instance.context.get_Locale());
    std::size_t sections = 0;
    for (std::size_t at = saved.find('['); at != std::string::npos;
         at = saved.find("\n[", at + 1)) {
        ++sections;
    }
    const std::size_t share = bytes / sections;
    const std::string comment = "; " + std::string(78, '-') + "\r\n";
    std::string text;
    std::size_t start = 0;
    while (start < saved.size()) {
        // A section is its two lines.
        std::size_t end = saved.find("\r\n", saved.find("\r\n", start) + 2) + 2;
        text.append(saved, start, end - start);
        for (std::size_t padded = end - start; padded + comment.size() <= share;
             padded += comment.size()) {
            text += comment;
        }
        start = end;
    }
    const fs::path file =
        fs::temp_directory_path() /
        ("dtm-bench-dataset-" + std::to_string(getpid()) + "-" + std::to_string(bytes));
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

fs::path singleLineFile(std::size_t bytes) {
    const fs::path file =
        fs::temp_directory_path() /
        ("dtm-bench-line-" + std::to_string(getpid()) + "-" + std::to_string(bytes));
    std::ofstream(file, std::ios::binary) << "[~/Tag]\r\nvalue=" << std::string(bytes, 'x');
    return file;
}

// A file of state.range(0) bytes of short sections, each of another name that is no element.
fs::path manySectionsFile(std::size_t bytes) {
    const fs::path file =
        fs::temp_directory_path() /
        ("dtm-bench-sections-" + std::to_string(getpid()) + "-" + std::to_string(bytes));
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += "[s" + std::to_string(i) + "]\r\n";
    }
    std::ofstream(file, std::ios::binary) << text.substr(0, bytes);
    return file;
}

void load(benchmark::State& state, const fs::path& file, Instance& instance) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(dtm::loadDataSetFile(instance.context.get_DataSet(),
                                                      instance.context.get_Locale(), file));
    }
    state.counters["file MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    fs::remove(file);
}

// A file of state.range(0) bytes with a section per element.
void DataSetFileSectionPerElement(benchmark::State& state) {
    Instance instance;
    load(state, sectionPerElementFile(instance, static_cast<std::size_t>(state.range(0))),
         instance);
}
BENCHMARK(DataSetFileSectionPerElement)
    ->Arg(20'000)
    ->Arg((1 << 20) - 4096)
    ->Arg(5'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void DataSetFileManySections(benchmark::State& state) {
    Instance instance;
    load(state, manySectionsFile(static_cast<std::size_t>(state.range(0))), instance);
}
BENCHMARK(DataSetFileManySections)
    ->Arg((1 << 20) - 4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A file of one section whose value is one line of state.range(0) bytes.
void DataSetFileSingleLine(benchmark::State& state) {
    Instance instance;
    load(state, singleLineFile(static_cast<std::size_t>(state.range(0))), instance);
}
BENCHMARK(DataSetFileSingleLine)
    ->Arg((1 << 20) - 4096)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
