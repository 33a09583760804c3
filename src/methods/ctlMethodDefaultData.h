#pragma once

#include "methods/MethodWindow.h"

namespace ui {
class ComboBox;
class FileListBox;
class TextBox;
} // namespace ui

namespace dtm {

// The data-set files method (function id 15): loads the values of a data-set file of the
// folder DataSets into the device instance's data set and, in developer mode, saves them to
// one. It never talks to the device and refuses to start while a connection is open. Only the
// loading path holds the one-method-at-a-time flag (steps 2 to 5).
class ctlMethodDefaultData final : public MethodWindow, private MethodSteps {
public:
    ctlMethodDefaultData();

    // step 1: load or save.
    ui::ComboBox& cbChooseAction;
    // step 3: the files of the data-set folder.
    ui::FileListBox& FileBox;
    // step 6: the name of the file to write; kept from one run to the next.
    ui::TextBox& txtEnterFile;

private:
    void cmdOk_Click() override;
    void cmdCancel_Click() override;
    void stepEntered(int16_t step) override;

    // The first loading step: 2 when the data-set folder lists no file, else 3.
    void enterLoading();
    // False (after a message) when nothing was loaded.
    bool LoadDataSet();
    // False (after a message) when nothing was saved.
    bool StoreDataSet();
};

} // namespace dtm
