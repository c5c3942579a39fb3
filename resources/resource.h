// Control identifiers of the engine's dialog templates (dialogs.rc), shared
// by the resource script and the code that fills the dialogs.
#pragma once

// Error dialog ("ERRORMSG" with one button, "ERRORMSGB" with two).
#define IDC_ERR_LABEL     100  // "Error:"
#define IDC_ERR_FILE      101  // script file name
#define IDC_ERR_REPORT    102  // number and message
#define IDC_ERR_PLACE     110  // "On line 3 of ..."
#define IDC_ERR_IN        111  // "In ..."
#define IDC_ERR_LINE      120  // the failing line (read-only edit field)
#define IDC_ERR_VERSION   130  // product and version
#define IDC_ERR_MOREINFO  131  // "&More Error Info"
#define IDC_ERR_TRACEBACK 132  // "&Traceback"
#define IDC_ERR_WEBPAGE   140  // "Tech Support &Web Page"
#define IDC_ERR_CONTINUE  1    // "&Continue", or the one button of "ERRORMSG"
#define IDC_ERR_EXIT      2    // "&Exit"

// Traceback dialog ("STACKINFO").
#define IDC_STACK_LIST    150  // one line per open structure, then the error

// Version of the engine and the runner: shown in the error dialog and by
// `vorel --version`, and written into their version resources.
#define VOREL_VERSION_MAJOR 1
#define VOREL_VERSION_MINOR 0
#define VOREL_VERSION_TEXT "1.0"

// The step debugger ("DEBUG").
#define IDC_DBG_STEP      1    // "&Next"
#define IDC_DBG_CANCEL    2    // "&Cancel"
#define IDC_DBG_RUN       3    // "&Run"
#define IDC_DBG_SHOW      4    // "&Show Var"
#define IDC_DBG_PREVIOUS  10   // the previous statement
#define IDC_DBG_RESULT    11   // its result
#define IDC_DBG_ERROR     12   // its error, when it had one
#define IDC_DBG_NEXT      13   // the next statement
#define IDC_DBG_SHOWVAR   14   // the Show Var field
#define IDC_DBG_NEXTLABEL 201  // "Next Statement..."
// Prompts ("LINEASK", "PSWDASK", "ASKTEXTBOX_WRAP", "ASKTEXTBOX_NOWRAP",
// "BOXITEM", "BOXITEMM", "BOXITEMME"); OK and Cancel are IDOK and IDCANCEL.
#define IDC_PROMPT_TEXT   200  // the prompt
#define IDC_PROMPT_EDIT   201  // the answer (one line or many)
#define IDC_PROMPT_LIST   202  // the items to choose from
