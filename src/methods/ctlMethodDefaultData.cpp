/*
 * Leads the user through loading a data-set file into the data set or, in developer mode, saving
 * the data set to one. OK and Cancel look at the current step and move on with ChangeState, and
 * stepEntered fills or empties the list of actions for the step just entered. Loading goes from
 * the choice of a file through a confirmation to LoadDataSet, saving from a typed name to
 * StoreDataSet. Both report their own failures and return a bool, from which cmdOk_Click picks the
 * next step.
 */
#include "methods/ctlMethodDefaultData.h"

#include "methods/DataSetFiles.h"
#include "methods/layouts/MethodLayouts.h"

#include "datamodel/clsDataElement.h"
#include "interfaces/kpm/CommunicationManager.h"
#include "interfaces/kpm/DTMContext.h"
#include "interfaces/kpm/UserInfo.h"
#include "ui/Controls.h"

#include <array>
#include <string_view>

namespace dtm {

namespace {

constexpr const char* methods = "methods";

// The values are the positions in the table of steps() and the numbers in its text keys:
// chooseFile is 3, the fourth entry, with txt_data_set_3. A step that is added or moved must keep
// all three in line.
enum Step : int16_t {
    idle = 0,
    chooseAction = 1,
    noFile = 2,
    chooseFile = 3,
    beforeLoading = 4,
    loaded = 5,
    nameFile = 6,
    saved = 7,
};

// Steps 2 and 3 both claim the flag because enterLoading goes straight to one or the other. Step 4
// is reached only from step 3 and needs no claim of its own.
std::vector<MethodStep> steps() {
    return {
        {.textKey = "txt_data_set_0", .cancelEnabled = false, .color = stepTextBlack},
        {.textKey = "txt_data_set_1",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 10,
         .shown = {"cbChooseAction"}},
        {.textKey = "txt_data_set_2",
         .cancelEnabled = true,
         .color = stepTextRed,
         .progress = 20,
         .claimsFlag = true},
        {.textKey = "txt_data_set_3",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 30,
         .shown = {"FileBox"},
         .claimsFlag = true},
        {.textKey = "txt_data_set_4", .cancelEnabled = true, .color = stepTextRed, .progress = 50},
        {.textKey = "txt_data_set_5",
         .cancelEnabled = false,
         .color = stepTextBlack,
         .progress = 80},
        {.textKey = "txt_data_set_6",
         .cancelEnabled = true,
         .color = stepTextBlack,
         .progress = 85,
         .shown = {"txtEnterFile"}},
        {.textKey = "txt_data_set_7",
         .cancelEnabled = false,
         .color = stepTextBlack,
         .progress = 90},
    };
}

// These names have to match the controls that the constructor looks up and the shown lists of
// steps().
constexpr std::array<std::string_view, 3> extras{"cbChooseAction", "FileBox", "txtEnterFile"};

const MethodTraits methodTraits = methodWindowTraits(
    "ctlMethodDefaultData", &ctlMethodDefaultDataLayout, "method_Default_Data", {}, extras);

} // namespace

ctlMethodDefaultData::ctlMethodDefaultData()
    : MethodWindow(methodTraits),
      cbChooseAction(ui::controlOf<ui::ComboBox>(*this, "cbChooseAction")),
      FileBox(ui::controlOf<ui::FileListBox>(*this, "FileBox")),
      txtEnterFile(ui::controlOf<ui::TextBox>(*this, "txtEnterFile")) {
    setSteps(steps(), *this);
}

// Clearing first keeps a second visit to step 1 from doubling the entries. Loading must stay entry
// 0, since cmdOk_Click compares the chosen text with List(0).
void ctlMethodDefaultData::stepEntered(int16_t step) {
    if (step == chooseAction) {
        cbChooseAction.Clear();
        cbChooseAction.AddItem(engine().text(methods, "txt_data_set_load"));
        cbChooseAction.AddItem(engine().text(methods, "txt_data_set_save"));
        cbChooseAction.ListIndex(0);
    } else if (step == chooseFile) {
        cbChooseAction.Clear();
    }
}

void ctlMethodDefaultData::enterLoading() {
    FileBox.Path(dataSetFolder());
    ChangeState(FileBox.ListCount() == 0 ? noFile : chooseFile);
}

void ctlMethodDefaultData::cmdOk_Click() {
    kpm::DTMContext& context = GetDTMContext();
    switch (get_MethodState()) {
    case idle:
        // Either condition alone refuses the start, with one message for both, and the method
        // stays idle.
        if (context.get_UserInfo().UserLevel() < ulLevel2 ||
            context.get_CommunicationManager().IsOnline()) {
            engine().message("common_use", "error_user_level_too_low_or_connected",
                             kpm::mbExclamation);
        } else if (developerMode()) {
            ChangeState(chooseAction);
        } else {
            enterLoading();
        }
        break;
    case chooseAction:
        // Only the text of entry 0 leads to loading; any other text, or an empty list, leads to
        // saving.
        if (cbChooseAction.ListCount() > 0 && cbChooseAction.Text() == cbChooseAction.List(0)) {
            enterLoading();
        } else {
            FileBox.Path(dataSetFolder());
            ChangeState(nameFile);
        }
        break;
    case noFile:
        ChangeState(idle);
        break;
    case chooseFile:
        ChangeState(beforeLoading);
        break;
    case beforeLoading:
        // After a failed load the user is back at the file list and can pick another file.
        ChangeState(LoadDataSet() ? loaded : chooseFile);
        break;
    case loaded:
    case saved:
        ChangeState(idle);
        break;
    case nameFile:
        // A failed save keeps the step, so the user can correct the name and press OK again.
        if (StoreDataSet()) {
            ChangeState(saved);
        }
        break;
    default:
        break;
    }
}

// The steps listed here are those with cancelEnabled in steps(). Nothing has been loaded or saved
// in them yet, so going idle needs no undoing.
void ctlMethodDefaultData::cmdCancel_Click() {
    switch (get_MethodState()) {
    case chooseAction:
    case noFile:
    case chooseFile:
    case beforeLoading:
    case nameFile:
        ChangeState(idle);
        break;
    default:
        break;
    }
}

bool ctlMethodDefaultData::LoadDataSet() {
    trace("-LoadDataSet", "");
    kpm::DTMContext& context = GetDTMContext();
    const std::optional<std::filesystem::path> file = dataSetFilePath(FileBox.FileName());
    const DataSetLoad result =
        file ? loadDataSetFile(context.get_DataSet(), context.get_Locale(), *file)
             : DataSetLoad::noSection;
    if (result != DataSetLoad::loaded) {
        engine().message(methods,
                         result == DataSetLoad::tooLarge ? "err_data_set_too_large"
                                                         : "err_data_set_not_loaded",
                         kpm::mbOkOnly);
        return false;
    }
    return true;
}

// The name is checked before the data set is touched, and a rejected name and a failed write give
// different messages.
bool ctlMethodDefaultData::StoreDataSet() {
    trace("-StoreDataSet", "");
    kpm::DTMContext& context = GetDTMContext();
    const std::optional<std::filesystem::path> file = dataSetFilePath(txtEnterFile.Text());
    if (!file) {
        engine().message(methods, "err_data_set_file_name", kpm::mbOkOnly);
        return false;
    }
    if (!storeDataSetFile(context.get_DataSet(), context.get_Locale(), *file)) {
        engine().message(methods, "err_data_set_not_saved", kpm::mbOkOnly);
        return false;
    }
    return true;
}

} // namespace dtm
