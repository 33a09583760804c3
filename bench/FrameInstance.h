#pragma once

#include "core/DTMMain.h"
#include "frame/RecordingContainer.h"
#include "interfaces/kpm/PropertyBag.h"
#include "kpm/FdtDocuments.h"
#include "os/MessageLoop.h"

#include <memory>

namespace bench {

// A device instance as a frame opens it: the DTMMain created, its environment given, then
// either a new instance (InitNew) or a stored one (ReadProperties: the data set built, every
// element read, EndUpdate with the rules of a changed data set), the user and the frame's
// language given. The destructor releases the instance and runs what it posted.
class FrameInstance {
public:
    // A new instance.
    FrameInstance() : FrameInstance(nullptr) {}
    // The instance stored in stored.
    explicit FrameInstance(kpm::PropertyBag& stored) : FrameInstance(&stored) {}
    ~FrameInstance() {
        m_dtm.reset();
        os::MessageLoop::current().runUntilIdle();
    }
    FrameInstance(const FrameInstance&) = delete;
    FrameInstance& operator=(const FrameInstance&) = delete;

    dtm::DTMMain& dtm() { return *m_dtm; }

private:
    explicit FrameInstance(kpm::PropertyBag* stored) : m_dtm(std::make_shared<dtm::DTMMain>()) {
        m_dtm->Environment("FT-101", &m_container);
        if (stored != nullptr) {
            m_dtm->ReadProperties(*stored);
        } else {
            m_dtm->InitProperties();
            m_dtm->InitNew(kpm::buildDeviceTypeDocument(60, 164));
        }
        m_dtm->Config(kpm::buildUserInformation("maintenance", "bench"));
        m_dtm->SetLanguage(1033);
    }

    frame::RecordingContainer m_container;
    std::shared_ptr<dtm::DTMMain> m_dtm;
};

} // namespace bench
