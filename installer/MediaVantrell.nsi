; The setup program of Media Vantrell, made by makensis from the folder installer/stage.py lays out.
;   makensis -DVERSION=1.0.0.1 -DSTAGE=/build/package -DOUTFILE=/build/MediaVantrell-1.0.0.1-setup.exe MediaVantrell.nsi
; It installs the program folder, imports the default signature set into the installing user's registry without
; overwriting any record already there, and adds a Start-menu shortcut and an entry in the installed programs.
; /S installs and uninstalls silently.
;
; A run ends with the earlier installation exactly as it was, or with the new one whole. Before it changes
; anything it makes sure the program is not running, that the folder is the program's own, that the drive has
; room for every file and that it can write the folder and the registry keys. It then records the run (the
; journal, under RUN_KEY) and sets the earlier installation aside in a folder of a known name inside the program
; folder instead of writing over it. Whatever stops the run (a refusal, a write that fails halfway through a
; file, a crash or a power cut) is undone from that record: by this run, or by the next setup or uninstaller,
; which look for it before anything else. A step of the undoing that fails is retried, logged, and left to
; Windows to finish when it restarts.
;
; Exit codes: 0 done; 1 cancelled by the user; 2 stopped, and nothing was changed (or all of it undone); 3 stopped,
; and Windows finishes the undoing when it restarts (the log names the files). The uninstaller: 0 removed; 2
; nothing removed; 3 not removed whole (the entry stays, so that it can run again once the files are closed).
; Every run's outcome, and each file it could not handle, goes to "Media Vantrell setup.log" in the temporary
; folder, one line each, starting with the date, the time and the version.
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be given (-DVERSION=... -DSTAGE=... -DOUTFILE=...)"
!endif

!define PRODUCT "Media Vantrell"
!define PUBLISHER "Vantrell"
!define PROGRAM_KEY "Software\Vantrell\Media\1.0"
!define SIGNATURES_KEY "${PROGRAM_KEY}\Signatures"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MediaVantrell"
!define SHORTCUT_FOLDER "$SMPROGRAMS\${PRODUCT}"
; The program holds a mutex of this name (in its session and, given the rights, globally) while it runs.
!define RUNNING_MUTEX "MediaVantrellRunning"
; The setup and the uninstaller hold this one while they run: the program does not start meanwhile, and a
; second setup does not go on.
!define SETUP_MUTEX "MediaVantrellSetupRunning"
; Where every run writes its outcome.
!define SILENT_LOG "$TEMP\${PRODUCT} setup.log"
; The record of a run under way (HKLM): where it installs, where it keeps the earlier files, how far it got, and
; a copy of the earlier installed-programs entry (subkey Entry).
!define RUN_KEY "Software\Vantrell\Media\Setup"
; The folder, inside the program folder, that holds the earlier installation's files during a run.
!define KEPT_NAME "~${PRODUCT} setup"
; The program folder's list of what its setup installed: "F" and a path below the folder, "S" and a Start-menu
; shortcut's name. An upgrade removes what the earlier list has and the new one has not; the uninstaller
; removes exactly what it lists (and itself), and nothing of the user's.
!define LIST_NAME "Installed files.txt"
; How often a file step is tried (a virus scanner or an indexer may hold a file for a moment), and the wait between.
!define TRIES 5
!define TRY_WAIT_MS 200
; Room beside the program's files for the uninstaller, the lists and the file system's own records.
!define SPARE_KB 1024
; MoveFileEx flags.
!define MOVE_REPLACE 1
!define MOVE_AT_RESTART 4
!define MOVE_REPLACE_AT_RESTART 5

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
; One installation: the setup offers the folder the earlier one is in.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; A drive's root reaches the setup's own check, which refuses it with a word: NSIS would quietly take its default
; folder instead of a root given with /D=.
AllowRootDirInstall true
; The program reads drives directly and asks for administrator rights itself; so does its setup.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_ICON "${STAGE}\MediaVantrell.ico"
!define MUI_UNICON "${STAGE}\MediaVantrell.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\MediaVantrell.exe"
; The language chosen for the setup's pages is offered again by the uninstaller.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "SetupLanguage"

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The languages of the program's own language files.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_RESERVEFILE_LANGDLL

; What the texts name.
Var MsgFile           ; a file, as a path below the program folder
Var MsgPath           ; where its earlier copy is
Var MsgFolder         ; another folder than this run's
Var NeedMB
Var FreeMB
!include "${__FILEDIR__}\Messages.nsh"
!include "${STAGE}\files.nsh"

Var SetupMark         ; the handles of the setup's mutex, in the session and global
Var SetupMarkGlobal
Var Line              ; the line ReadLine read, and 1 in LineEnd once there is none
Var LineEnd
Var Found             ; 1 when InFile found the line
Var RestoreFailed     ; 1 when a step of the undoing was left for Windows to finish at its restart
Var JFolder           ; the journal's run: its folder, kept folder, stage ("aside", "writing", "restoring", "done")
Var JKept
Var JStage
Var JMadeFolder
Var JHadEntry
Var JMadeKey
Var JRestartPending
Var Left              ; files a removal could not remove
; The installer's own.
Var MadeFolder        ; 1 when this run created the program folder
Var MadeSignaturesKey ; 1 when this run created the signature key
Var HadEntry          ; 1 when the installed-programs entry was there before this run
Var RunBegun          ; 1 once the journal of this run is written
Var Kept              ; this run's kept folder
Var KeepFailed        ; 1 when an earlier file could not be set aside
Var KeptList          ; the open list of what this run set aside
Var ImportList        ; the file that lists the records this run wrote
Var EarlierFolder     ; the folder the installed-programs entry names, when an installation is there
Var EarlierHere       ; 1 when $INSTDIR holds an earlier installation
Var OtherFiles        ; 1 when $INSTDIR holds files and no installation
Var OtherAccepted     ; 1 when the user chose to install among them (window only)
Var MoveAccepted      ; 1 when the user chose to move the installation from $EarlierFolder (window only)
; The uninstaller's own.
Var InPlace           ; 1 when the uninstaller runs from the program folder itself (the entry's silent form)
Var SelfPath          ; the uninstaller's own file, as NormalFolder spells it

!include "${__FILEDIR__}\Shared.nsh"


; (StopSetup, below:) undoes what this run changed, says why it stopped (MESSAGE, and whether all of it was undone) and ends with
; exit code 2, or 3 when Windows has to finish the undoing at its restart.
!macro StopSetup MESSAGE
  StrCpy $R8 "${MESSAGE}"
  Call StopSetup
!macroend

; --- the folder --------------------------------------------------------------------------------------------------

; $R0 1 when the folder $R0 is no folder of the program's own: a drive's root (or a share's), Windows or a folder
; in it, or one of the system's folders that hold the programs, the shared data or the users.
!macro RefuseFolder FOLDER
  StrCpy $R0 "${FOLDER}"
  Call NormalFolder
  ${If} $R0 != ""
  ${AndIf} $0 == $R0
    StrCpy $1 1
  ${EndIf}
!macroend
Function IsRefusedFolder
  Push $0
  Push $1
  Push $2
  Call NormalFolder
  StrCpy $0 $R0
  StrCpy $1 0
  StrLen $2 $0
  ${If} $2 <= 2
    StrCpy $1 1    ; "C:" or less
  ${EndIf}
  ; A share's root, \\server\share: no backslash after the share's name.
  StrCpy $2 $0 2
  ${If} $2 == "\\"
    StrCpy $2 $0 "" 2
    System::Call 'shlwapi::StrChrW(w r2, i 92) p .r2'
    ${If} $2 != 0
      System::Call 'shlwapi::StrChrW(p r2+2, i 92) p .r2'
    ${EndIf}
    ${If} $2 == 0
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
  !insertmacro RefuseFolder "$WINDIR"
  StrLen $2 $WINDIR
  IntOp $2 $2 + 1
  StrCpy $R0 $0 $2
  ${If} $R0 == "$WINDIR\"
    StrCpy $1 1
  ${EndIf}
  !insertmacro RefuseFolder "$PROGRAMFILES"
  !insertmacro RefuseFolder "$PROGRAMFILES64"
  !insertmacro RefuseFolder "$COMMONFILES"
  !insertmacro RefuseFolder "$COMMONFILES64"
  !insertmacro RefuseFolder "$APPDATA"
  !insertmacro RefuseFolder "$PROFILE"
  ${GetParent} "$PROFILE" $2
  !insertmacro RefuseFolder "$2"
  StrCpy $R0 $1
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $EarlierFolder: the folder the installed-programs entry names, when an installation (its uninstaller) is
; there; $EarlierHere 1 when that is $INSTDIR or $INSTDIR holds a list of installed files; $OtherFiles 1 when
; $INSTDIR holds anything else.
Function LookAtFolder
  Push $0
  Push $1
  Push $R0
  StrCpy $EarlierFolder ""
  ClearErrors
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\Uninstall.exe"
    Call NormalFolder
    StrCpy $EarlierFolder $R0
  ${EndIf}
  StrCpy $R0 $INSTDIR
  Call NormalFolder
  StrCpy $EarlierHere 0
  ${If} $EarlierFolder == $R0
  ${OrIf} ${FileExists} "$INSTDIR\${LIST_NAME}"
    StrCpy $EarlierHere 1
  ${EndIf}
  StrCpy $OtherFiles 0
  ${If} $EarlierHere == 0
    ClearErrors
    FindFirst $0 $1 "$INSTDIR\*.*"
    ${DoWhile} $1 != ""
      ${If} $1 != "."
      ${AndIf} $1 != ".."
        StrCpy $OtherFiles 1
        ${Break}
      ${EndIf}
      FindNext $0 $1
    ${Loop}
    FindClose $0
  ${EndIf}
  Pop $R0
  Pop $1
  Pop $0
FunctionEnd

; $MsgFile: the first of the program's files that the folder already holds, "" for none.
!macro FindSameName FILE
  ${If} $MsgFile == ""
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    StrCpy $MsgFile "${FILE}"
  ${EndIf}
!macroend
Function FindSameName
  StrCpy $MsgFile ""
  !insertmacro ForEachProgramFile FindSameName
  !insertmacro FindSameName "Uninstall.exe"
  !insertmacro FindSameName "${LIST_NAME}"
FunctionEnd

Function .onVerifyInstDir
  Push $R0
  StrCpy $R0 $INSTDIR
  Call IsRefusedFolder
  ${If} $R0 == 1
    Pop $R0
    Abort
  ${EndIf}
  Pop $R0
FunctionEnd

; In a window, a folder that holds other files and an installation in another folder are asked about; a file
; of the same name as one of the program's is never written over.
Function DirectoryLeave
  StrCpy $OtherAccepted 0
  StrCpy $MoveAccepted 0
  Call LookAtFolder
  ${If} $OtherFiles == 1
    Call FindSameName
    ${If} $MsgFile != ""
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderHoldsSameName)"
      Abort
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(FolderNotEmptyQuestion)" IDYES +2
    Abort
    StrCpy $OtherAccepted 1
  ${EndIf}
  ${If} $EarlierFolder != ""
  ${AndIf} $EarlierHere == 0
    StrCpy $MsgFolder $EarlierFolder
    MessageBox MB_YESNO|MB_ICONQUESTION "$(InstalledElsewhereQuestion)" IDYES +2
    Abort
    StrCpy $MoveAccepted 1
  ${EndIf}
FunctionEnd

; Stops before anything changes when the folder is not the program's own, holds other files that were not
; accepted, or when the installation is in another folder and that was not accepted.
Function CheckFolder
  StrCpy $R0 $INSTDIR
  Call IsRefusedFolder
  ${If} $R0 == 1
    !insertmacro StopSetup "$(FolderRefused)"
  ${EndIf}
  Call LookAtFolder
  ${If} $OtherFiles == 1
    Call FindSameName
    ${If} $OtherAccepted != 1
    ${OrIf} $MsgFile != ""
      !insertmacro StopSetup "$(FolderNotEmpty)"
    ${EndIf}
  ${EndIf}
  ${If} $EarlierFolder != ""
  ${AndIf} $EarlierHere == 0
  ${AndIf} $MoveAccepted != 1
    StrCpy $MsgFolder $EarlierFolder
    !insertmacro StopSetup "$(InstalledElsewhere)"
  ${EndIf}
FunctionEnd

; Stops before anything changes when the drive of $INSTDIR lacks the room the program's files take.
Function CheckFreeSpace
  Push $0
  Push $1
  Push $2
  StrCpy $0 $INSTDIR
  ${Do}
    ${If} ${FileExists} "$0\*.*"
    ${OrIf} $0 == ""
      ${Break}
    ${EndIf}
    ${GetParent} $0 $0
  ${Loop}
  System::Call 'kernel32::GetDiskFreeSpaceExW(w r0, *l .r1, *l .r2, p 0) i .r2'
  ; (A drive that does not answer is left to the writes themselves.)
  ${If} $2 != 0
    System::Int64Op $1 / 1024
    Pop $1
    IntOp $2 ${PAYLOAD_KB} + ${SPARE_KB}
    System::Int64Op $1 < $2
    Pop $0
    ${If} $0 == 1
      IntOp $NeedMB $2 + 1023
      IntOp $NeedMB $NeedMB / 1024
      IntOp $FreeMB $1 / 1024
      !insertmacro StopSetup "$(NotEnoughSpace)"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; --- the default signature set -------------------------------------------------------------------------------

; A record is written only where the user has none of that id: a record the user added (ids 1000 and above)
; or changed keeps every value it has, patterns included. $R9 counts the records written.
; $R7 is 1 when a write failed, which leaves the error flag set at the end.
; Each record written is listed first, so that undoing the run removes exactly these: "K" and the id for a key
; this run made, "V" and the id for a key that was there without values (only its values go).
!macro SignatureRecordBegin ID
  EnumRegValue $0 HKCU "${SIGNATURES_KEY}\${ID}" 0
  ClearErrors
  ${If} $0 == ""
    IntOp $R9 $R9 + 1
    EnumRegKey $0 HKCU "${SIGNATURES_KEY}\${ID}" 0
    ${If} ${Errors}
      FileWrite $R6 "K${ID}$\r$\n"
    ${Else}
      FileWrite $R6 "V${ID}$\r$\n"
    ${EndIf}
    ClearErrors
!macroend
!macro SignatureRecordEnd
    ${If} ${Errors}
      StrCpy $R7 1
    ${EndIf}
  ${EndIf}
!macroend

Function ImportSignatures
  StrCpy $R9 0
  StrCpy $R7 0
  StrCpy $ImportList "$Kept\records.txt"
  ClearErrors
  FileOpen $R6 $ImportList w
  ${If} ${Errors}
    ; (Testing the flag cleared it.)
    SetErrors
    Return
  ${EndIf}
  !include "${STAGE}\signatures.nsh"
  FileClose $R6
  ClearErrors
  ${If} $R7 == 1
    SetErrors
  ${EndIf}
FunctionEnd

; --- stopping ----------------------------------------------------------------------------------------------------


Function StopSetup
  ; Out of the program folder, which cannot be removed while it is the current folder.
  SetOutPath "$TEMP"
  StrCpy $RestoreFailed 0
  ${If} $RunBegun == 1
    Call ReadJournal
    Call UndoRun
  ${Else}
    Delete "$INSTDIR\setup-write-check.tmp"
    ${If} $MadeFolder == 1
      RMDir "$INSTDIR"
    ${EndIf}
    ${If} $MadeSignaturesKey == 1
      DeleteRegKey HKCU "${SIGNATURES_KEY}"
      DeleteRegKey /ifempty HKCU "${PROGRAM_KEY}"
      DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
      DeleteRegKey /ifempty HKCU "Software\Vantrell"
    ${EndIf}
  ${EndIf}
  ${If} $RestoreFailed == 1
    StrCpy $R8 "$R8 $(NotAllPutBack)"
    StrCpy $R9 3
  ${Else}
    StrCpy $R8 "$R8 $(NothingInstalled)"
    StrCpy $R9 2
  ${EndIf}
  Call EndRun
FunctionEnd

; A write that failed halfway through a file ("Error writing") ends the section without a word to the script.
Function .onInstFailed
  StrCpy $R8 "$(WriteBroke)"
  Call StopSetup
FunctionEnd

; --- install -------------------------------------------------------------------------------------------------------

; The language question is left out in silent mode (the macros see to it).
Function .onInit
  SetShellVarContext all
  !insertmacro MUI_LANGDLL_DISPLAY
  Call TakeSetupMark
FunctionEnd

; Sets one earlier file aside, before this run writes its own: $R5, below the program folder. A file this run
; moves is listed first, so that undoing finds it whether or not the move was made; a copy (of the uninstaller,
; which the entry must always find, and of the list) is listed once it is whole.
Function KeepFileAside
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $0
  ${If} $KeepFailed == 1
  ${OrIfNot} ${FileExists} "$INSTDIR\$R5"
  ${OrIf} ${FileExists} "$Kept\files\$R5"
    Goto done
  ${EndIf}
  ${GetParent} "$Kept\files\$R5" $0
  CreateDirectory $0
  FileWriteUTF16LE $KeptList "F $R5$\r$\n"
  StrCpy $R0 "$INSTDIR\$R5"
  StrCpy $R1 "$Kept\files\$R5"
  StrCpy $R2 0
  Call MoveFile
  ${If} $R3 == 0
    StrCpy $KeepFailed 1
  ${EndIf}
  done:
  Pop $0
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macro KeepFileAside FILE
  StrCpy $R5 "${FILE}"
  Call KeepFileAside
!macroend
!macro KeepCopyAside FILE
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    System::Call 'kernel32::CopyFileW(w "$INSTDIR\${FILE}", w "$Kept\files\${FILE}.copy", i 0) i .r0'
    System::Call 'kernel32::MoveFileExW(w "$Kept\files\${FILE}.copy", w "$Kept\files\${FILE}", i ${MOVE_REPLACE}) i .r1'
    ${If} $0 == 0
    ${OrIf} $1 == 0
      StrCpy $KeepFailed 1
    ${Else}
      FileWriteUTF16LE $KeptList "F ${FILE}$\r$\n"
    ${EndIf}
  ${EndIf}
!macroend

; The earlier installation goes into the kept folder: the files its list names (or, without a list, this
; build's), any file of this build's already there, copies of the uninstaller, of the list and of the Start
; menu's shortcuts (the Start menu may be on another drive). A file that cannot be moved (one another program
; holds open) stops the setup, and the files moved so far come back.
Function KeepEarlierFiles
  Push $0
  Push $1
  StrCpy $KeepFailed 0
  ClearErrors
  CreateDirectory "$Kept\files"
  CreateDirectory "$Kept\new"
  CreateDirectory "$Kept\Start menu"
  FileOpen $KeptList "$Kept\kept.txt" w
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  ${If} $EarlierHere == 1
    !insertmacro ForEachListedFile "$INSTDIR\${LIST_NAME}" KeepFileAside
    !insertmacro ForEachProgramFile KeepFileAside
    !insertmacro KeepCopyAside "Uninstall.exe"
    !insertmacro KeepCopyAside "${LIST_NAME}"
  ${EndIf}
  FileClose $KeptList
  FindFirst $0 $1 "${SHORTCUT_FOLDER}\*.lnk"
  ${DoWhile} $1 != ""
    ClearErrors
    CopyFiles /SILENT "${SHORTCUT_FOLDER}\$1" "$Kept\Start menu"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  ${If} $KeepFailed == 1
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; The list of what this run writes, for undoing it: the program's files, the uninstaller, the list, the files
; it writes first under another name, and the shortcuts.
!macro WriteFileLine FILE
  FileWriteUTF16LE $0 "F ${FILE}$\r$\n"
!macroend
!macro WriteShortcutLines
  FileWriteUTF16LE $0 "S ${PRODUCT}.lnk$\r$\n"
  FileWriteUTF16LE $0 "S $(UninstallShortcut).lnk$\r$\n"
!macroend
Function WriteRunList
  Push $0
  ClearErrors
  FileOpen $0 "$Kept\run.txt" w
  !insertmacro ForEachProgramFile WriteFileLine
  !insertmacro WriteFileLine "Uninstall.exe"
  !insertmacro WriteFileLine "Uninstall.exe.new"
  !insertmacro WriteFileLine "${LIST_NAME}"
  !insertmacro WriteFileLine "${LIST_NAME}.new"
  !insertmacro WriteShortcutLines
  FileClose $0
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  Pop $0
FunctionEnd

; The list of installed files, written beside and then put in place of the earlier one in one step.
Function WriteInstalledList
  Push $0
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  ClearErrors
  FileOpen $0 "$INSTDIR\${LIST_NAME}.new" w
  FileWriteUTF16LE $0 "; ${PRODUCT} ${VERSION}: the files its setup installed. The uninstaller removes these and nothing else.$\r$\n"
  !insertmacro ForEachProgramFile WriteFileLine
  !insertmacro WriteShortcutLines
  FileClose $0
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  StrCpy $R0 "$INSTDIR\${LIST_NAME}.new"
  StrCpy $R1 "$INSTDIR\${LIST_NAME}"
  StrCpy $R2 ${MOVE_REPLACE}
  Call MoveFile
  ${If} $R3 == 0
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $0
FunctionEnd

; Once the run has gone through: the earlier installation's shortcuts that this version does not make, its
; folders that are left empty, and the kept folder (the earlier files with it) go.
Function FinishRun
  Push $0
  Push $1
  Push $R0
  Push $R1
  Push $R3
  Push $R4
  WriteRegStr HKLM "${RUN_KEY}" "Stage" "done"
  ClearErrors
  FileOpen $0 "$Kept\files\${LIST_NAME}" r
  ${IfNot} ${Errors}
    StrCpy $R3 "$Kept\run.txt"
    ${Do}
      Push $0
      Call ReadLine
      ${If} $LineEnd == 1
        ${Break}
      ${EndIf}
      StrCpy $1 $Line 2
      StrCpy $R4 $Line
      StrCpy $R0 $Line "" 2
      ${If} $1 == "S "
        Call SafeListPath
        ${If} $R0 == 1
          Call InFile
          ${If} $Found == 0
            StrCpy $R0 $R4 "" 2
            Delete "${SHORTCUT_FOLDER}\$R0"
          ${EndIf}
        ${EndIf}
      ${ElseIf} $1 == "F "
        Call SafeListPath
        ${If} $R0 == 1
          StrCpy $R0 $R4 "" 2
          StrCpy $R1 $INSTDIR
          Call RemoveEmptyFolders
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  RMDir /r "$Kept"
  ${If} ${FileExists} "$Kept\*.*"
    StrCpy $MsgFolder $Kept
    StrCpy $R8 "$(KeptNotRemoved)"
    Call LogLine
    StrCpy $R0 $Kept
    Call RemoveAtRestart
  ${EndIf}
  Call ClearJournal
  StrCpy $RunBegun 0
  Pop $R4
  Pop $R3
  Pop $R1
  Pop $R0
  Pop $1
  Pop $0
FunctionEnd

; After an install into another folder that the user chose in a window: the earlier installation's files go
; from its folder (what the user saved there stays).
Function RemoveEarlierFolder
  Push $R7
  StrCpy $R7 $EarlierFolder
  Call RemoveInstalledFiles
  ${If} $Left == 0
    StrCpy $R0 "$R7\Uninstall.exe"
    Call DeleteFile
    Delete "$R7\${LIST_NAME}"
    RMDir "$R7"
  ${EndIf}
  StrCpy $MsgFolder $R7
  StrCpy $R8 "$(EarlierFolderRemoved)"
  Call LogLine
  Pop $R7
FunctionEnd

; Lets go of the setup's mutex, so that the program may start (from the finish page, among others).
Function GiveUpSetupMark
  ${If} $SetupMarkGlobal != ""
  ${AndIf} $SetupMarkGlobal != 0
    System::Call 'kernel32::CloseHandle(p $SetupMarkGlobal)'
  ${EndIf}
  ${If} $SetupMark != ""
  ${AndIf} $SetupMark != 0
    System::Call 'kernel32::CloseHandle(p $SetupMark)'
  ${EndIf}
  StrCpy $SetupMark ""
  StrCpy $SetupMarkGlobal ""
FunctionEnd

Section "Install"
  SetShellVarContext all
  StrCpy $MadeFolder 0
  StrCpy $MadeSignaturesKey 0
  StrCpy $HadEntry 0
  StrCpy $RunBegun 0
  Call StopWhileProgramRuns
  Call FinishEarlierRun
  Call CheckFolder

  ; The folder: made and written once before anything else is.
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\setup-write-check.tmp" w
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFolder)"
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\setup-write-check.tmp"
  Call CheckFreeSpace

  ; The registry key: created (or opened) and written once.
  ClearErrors
  EnumRegKey $0 HKCU "${SIGNATURES_KEY}" 0
  ${If} ${Errors}
    StrCpy $MadeSignaturesKey 1
  ${EndIf}
  ClearErrors
  WriteRegDWORD HKCU "${SIGNATURES_KEY}" "SetupWriteCheck" 1
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteRegistry)"
  ${EndIf}
  DeleteRegValue HKCU "${SIGNATURES_KEY}" "SetupWriteCheck"

  ; The installed-programs entry and the run's record: their keys written once too.
  ClearErrors
  EnumRegKey $0 HKLM "${UNINSTALL_KEY}" 0
  ${IfNot} ${Errors}
    StrCpy $HadEntry 1
  ${EndIf}
  ClearErrors
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "SetupWriteCheck" 1
  WriteRegDWORD HKLM "${RUN_KEY}" "SetupWriteCheck" 1
  ${If} ${Errors}
    ${If} $HadEntry == 0
      DeleteRegKey /ifempty HKLM "${UNINSTALL_KEY}"
    ${EndIf}
    Call ClearJournal
    !insertmacro StopSetup "$(CannotWriteEntry)"
  ${EndIf}
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "SetupWriteCheck"
  ${If} $HadEntry == 0
    DeleteRegKey /ifempty HKLM "${UNINSTALL_KEY}"
  ${EndIf}

  ; The run's record, before anything changes: the kept folder (a known name; a leftover of that name that no
  ; record names is left alone) and a copy of the entry, values with their types.
  StrCpy $Kept "$INSTDIR\${KEPT_NAME}"
  ${For} $0 2 99
    ${IfNot} ${FileExists} "$Kept\*.*"
      ${Break}
    ${EndIf}
    StrCpy $Kept "$INSTDIR\${KEPT_NAME} $0"
  ${Next}
  ClearErrors
  CreateDirectory "$Kept"
  ${If} ${Errors}
    Call ClearJournal
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  ClearErrors
  DeleteRegKey HKLM "${RUN_KEY}"
  WriteRegStr HKLM "${RUN_KEY}" "Folder" "$INSTDIR"
  WriteRegStr HKLM "${RUN_KEY}" "Kept" "$Kept"
  WriteRegDWORD HKLM "${RUN_KEY}" "MadeFolder" $MadeFolder
  WriteRegDWORD HKLM "${RUN_KEY}" "HadEntry" $HadEntry
  WriteRegDWORD HKLM "${RUN_KEY}" "MadeSignaturesKey" $MadeSignaturesKey
  WriteRegStr HKLM "${RUN_KEY}" "Stage" "aside"
  StrCpy $RunBegun 1
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteEntry)"
  ${EndIf}
  ${If} $HadEntry == 1
    StrCpy $R0 "${UNINSTALL_KEY}"
    StrCpy $R1 "${RUN_KEY}\Entry"
    Call CopyKey
    ${If} $R2 != 1
      !insertmacro StopSetup "$(CannotWriteEntry)"
    ${EndIf}
  ${EndIf}

  Call ImportSignatures
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteRegistry)"
  ${EndIf}
  DetailPrint "$(SignaturesImported)"

  Call KeepEarlierFiles
  ; A program started meanwhile (by a version that does not know the setup's mutex) would run among files that
  ; are going.
  Call ProgramRuns
  ${If} $R0 == 1
    !insertmacro StopSetup "$(ProgramRunning)"
  ${EndIf}

  Call WriteRunList
  WriteRegStr HKLM "${RUN_KEY}" "Stage" "writing"

  ; The uninstaller first, written beside the earlier one and put in its place in one step: the entry always
  ; finds one, and from here on it is one that knows how to undo this run.
  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe.new"
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}
  StrCpy $R0 "$INSTDIR\Uninstall.exe.new"
  StrCpy $R1 "$INSTDIR\Uninstall.exe"
  StrCpy $R2 ${MOVE_REPLACE}
  Call MoveFile
  ${If} $R3 == 0
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}

  ; The program folder.
  SetOverwrite try
  ClearErrors
  !insertmacro InstallProgramFiles
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}

  SetOutPath "$INSTDIR"
  ClearErrors
  CreateDirectory "${SHORTCUT_FOLDER}"
  CreateShortcut "${SHORTCUT_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\MediaVantrell.exe"
  CreateShortcut "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk" "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}

  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\MediaVantrell.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  ; Run in its own folder (_?=), the uninstaller is the process that the caller waits for, so the caller gets
  ; its real exit code.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The program's own size: what the user saves into the folder is not the program's.
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${PAYLOAD_KB}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteEntry)"
  ${EndIf}

  Call WriteInstalledList
  Call FinishRun
  StrCpy $R8 "$(Installed)"
  Call LogLine
  ${If} $MoveAccepted == 1
    Call RemoveEarlierFolder
  ${EndIf}
  Call GiveUpSetupMark
SectionEnd

; --- uninstall -----------------------------------------------------------------------------------------------------

Var OwnEntry          ; 1 when the installed-programs entry is this folder's

; The Start-menu shortcuts that the list in the folder $R7 names (or, without a list, the ones this build makes).
Function un.RemoveListedShortcuts
  Push $0
  Push $1
  Push $R0
  Delete "${SHORTCUT_FOLDER}\${PRODUCT}.lnk"
  Delete "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk"
  ClearErrors
  FileOpen $0 "$R7\${LIST_NAME}" r
  ${IfNot} ${Errors}
    ${Do}
      Push $0
      Call un.ReadLine
      ${If} $LineEnd == 1
        ${Break}
      ${EndIf}
      StrCpy $1 $Line 2
      StrCpy $R0 $Line "" 2
      ${If} $1 == "S "
        Call un.SafeListPath
        ${If} $R0 == 1
          StrCpy $R0 $Line "" 2
          Delete "${SHORTCUT_FOLDER}\$R0"
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  RMDir "${SHORTCUT_FOLDER}"
  Pop $R0
  Pop $1
  Pop $0
FunctionEnd

; A copy of the uninstaller started by one that ran from the program folder: once that one has ended, its file and
; the folder go (a running program's file cannot be removed).
Function un.RemoveAfterEnd
  Push $0
  Push $1
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLEAN=" $1
  ${If} ${Errors}
    Pop $1
    Pop $0
    Return
  ${EndIf}
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r0'
  ${If} $0 != 0
    System::Call 'kernel32::WaitForSingleObject(p r0, i 60000)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  StrCpy $R0 "$INSTDIR\Uninstall.exe"
  Call un.DeleteFile
  ${If} $R1 == 0
    System::Call 'kernel32::MoveFileExW(w R0, p 0, i ${MOVE_AT_RESTART})'
  ${EndIf}
  RMDir "$INSTDIR"
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", p 0, i ${MOVE_AT_RESTART})'
  SetErrorLevel 0
  Quit
FunctionEnd

; The setup's language, so the shortcut's translated name is the one removed.
Function un.onInit
  Call un.RemoveAfterEnd
  SetShellVarContext all
  !insertmacro MUI_UNGETLANGUAGE
  Call un.TakeSetupMark
  StrCpy $R0 $EXEPATH
  Call un.NormalFolder
  StrCpy $SelfPath $R0
  ${GetParent} $SelfPath $R0
  Call un.NormalFolder
  StrCpy $R1 $R0
  StrCpy $R0 $INSTDIR
  Call un.NormalFolder
  StrCpy $InPlace 0
  ${If} $R0 == $R1
    StrCpy $InPlace 1
  ${EndIf}
FunctionEnd

; Nothing goes while the program runs. Only the files the setup installed go: recovered files and drive images
; saved into the folder, and the folder with them, stay where they are. The entry and the shortcuts go only when
; they are this folder's (an old copy of the folder elsewhere leaves the installation alone), and only once every
; file is gone: otherwise they stay, with the uninstaller and the list of what is left, for another try.
Section "Uninstall"
  SetShellVarContext all
  Call un.StopWhileProgramRuns
  Call un.FinishEarlierRun
  StrCpy $OwnEntry 0
  ClearErrors
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    Call un.NormalFolder
    StrCpy $R1 $R0
    StrCpy $R0 $INSTDIR
    Call un.NormalFolder
    ${If} $R0 == $R1
      StrCpy $OwnEntry 1
    ${EndIf}
    StrCpy $MsgFolder $R1
  ${EndIf}
  StrCpy $R7 $INSTDIR
  Call un.RemoveInstalledFiles
  ${If} $Left > 0
    StrCpy $R8 "$(NotAllRemoved)"
    StrCpy $R9 3
    Call un.EndRun
  ${EndIf}
  ${If} $OwnEntry == 1
    Call un.RemoveListedShortcuts
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  Delete "$INSTDIR\${LIST_NAME}"
  ${If} $InPlace == 1
    ; This file goes once this process has ended, by a copy of it started now.
    GetTempFileName $0
    Delete $0
    StrCpy $0 "$0.exe"
    System::Call 'kernel32::CopyFileW(w "$EXEPATH", w r0, i 0) i .r1'
    System::Call 'kernel32::GetCurrentProcessId() i .r2'
    ${If} $1 != 0
      Exec '"$0" /CLEAN=$2 _?=$INSTDIR'
    ${EndIf}
  ${Else}
    StrCpy $R0 "$INSTDIR\Uninstall.exe"
    Call un.DeleteFile
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $OwnEntry == 1
    StrCpy $R8 "$(Removed)"
  ${Else}
    StrCpy $R8 "$(RemovedCopy)"
  ${EndIf}
  Call un.LogLine

  ; The settings and the signature records are the user's: asked for, and kept by a silent uninstall.
  ${If} $OwnEntry == 1
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveSettingsQuestion)" /SD IDNO IDNO keep
      DeleteRegKey HKCU "${PROGRAM_KEY}"
      DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
      DeleteRegKey /ifempty HKCU "Software\Vantrell"
    keep:
  ${EndIf}
SectionEnd
