// Parameter documents of any content handed to a device instance, as the frame hands them
// (IDtmParameter SetParameters): the call answers and never raises; a text that is no
// parameter document changes nothing; whatever a document leaves gives a parameter document
// that changes nothing when the instance takes it back, and that a save and a load into a new
// instance keep.
//
// Input: a first line "de" or "en" (any other text: English), then optionally a space and the
// parameter path (none: the whole data set); the rest is the document.

#include "support/Checks.h"
#include "support/FuzzInput.h"
#include "support/Instance.h"

#include "core/DTMMain.h"
#include "frame/RecordingContainer.h"
#include "kpm/FdtDocuments.h"
#include "kpm/MemoryPropertyBag.h"
#include "kpm/RuntimeContext.h"
#include "os/MessageLoop.h"

#include <memory>
#include <string>

namespace {

using fuzzsupport::fail;
using fuzzsupport::mustNotThrow;

constexpr const char* systemTag = "FT-101";
constexpr int32_t english = 1033;
constexpr int32_t german = 1031;

// A device instance in the frame's container, as the frame starts a new one or loads one from
// a bag.
struct Dtm {
    Dtm(int32_t languageId, kpm::PropertyBag* stored) : dtm(std::make_shared<dtm::DTMMain>()) {
        mustNotThrow("starting an instance", [&] {
            if (!dtm->Environment(systemTag, &container)) {
                fail("Environment answered False");
            }
            if (stored != nullptr) {
                dtm->ReadProperties(*stored);
            } else if (!dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164))) {
                fail("InitNew answered False");
            }
            if (!dtm->SetLanguage(languageId) ||
                !dtm->Config(kpm::buildUserInformation("maintenance", "Service"))) {
                fail("SetLanguage or Config answered False");
            }
        });
    }
    ~Dtm() {
        dtm.reset();
        os::MessageLoop::current().runUntilIdle();
    }
    Dtm(const Dtm&) = delete;
    Dtm& operator=(const Dtm&) = delete;

    std::string parameters(const std::string& what) {
        std::string document;
        mustNotThrow("GetParameters " + what, [&] { document = dtm->GetParameters(""); });
        return document;
    }
    bool setParameters(const std::string& path, const std::string& document,
                       const std::string& what) {
        bool taken = false;
        mustNotThrow("SetParameters " + what, [&] { taken = dtm->SetParameters(path, document); });
        return taken;
    }
    const std::string& refusal() {
        return dynamic_cast<kpm::RuntimeContext&>(dtm->DTMContext()).parameterDocument().failure();
    }

    frame::RecordingContainer container;
    std::shared_ptr<dtm::DTMMain> dtm;
};

// The document without its "descriptor" attributes (whose values hold no quote: the writer
// escapes it).
std::string withoutDescriptors(std::string document) {
    static const std::string attribute = " descriptor=\"";
    for (std::size_t at = document.find(attribute); at != std::string::npos;
         at = document.find(attribute, at)) {
        const std::size_t end = document.find('"', at + attribute.size());
        document.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return document;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useResourcesFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzsupport::FuzzInput input(data, size);
    const std::string head = input.line();
    const int32_t languageId = head.starts_with("de") ? german : english;
    const std::size_t space = head.find(' ');
    const std::string path = space == std::string::npos ? "" : head.substr(space + 1);
    const std::vector<uint8_t> rest = input.rest();
    const std::string document(rest.begin(), rest.end());

    Dtm instance(languageId, nullptr);
    // A new instance settles at the first change of the data set as a whole: the end of the
    // update bracket runs the rules of DataSetChanged, whatever the document.
    instance.setParameters("", "", "of no document");
    const std::string before = instance.parameters("of a new instance");
    const bool taken = instance.setParameters(path, document, "of the input");
    const std::string after = instance.parameters("after the input");
    if (!taken && !instance.refusal().empty() && after != before) {
        fail("a refused document (" + instance.refusal() + ") changed the data set");
    }

    // The instance's own document is a parameter document, and taken back it changes nothing.
    if (!instance.setParameters("", after, "of the instance's own document")) {
        fail("the instance's own parameter document was refused: " + instance.refusal());
    }
    if (instance.parameters("after its own document") != after) {
        fail("the instance's own parameter document changed the data set");
    }

    // Saved and loaded into a new instance, the data set is the same (the descriptions are the
    // language's texts, which a document may replace but a save does not keep).
    kpm::MemoryPropertyBag bag;
    mustNotThrow("WriteProperties", [&] { instance.dtm->WriteProperties(bag); });
    Dtm loaded(languageId, &bag);
    if (withoutDescriptors(loaded.parameters("of the loaded instance")) !=
        withoutDescriptors(after)) {
        fail("a saved and loaded instance gives another parameter document");
    }
    return 0;
}
