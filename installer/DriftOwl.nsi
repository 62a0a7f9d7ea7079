; The Windows x64 installer of Drift Owl, made by makensis in the Windows build
; (cmake/Installer.cmake). The build writes a settings file with the version and the paths of
; what is installed and passes it as BUILD_SETTINGS, which defines:
;   VERSION           the product's version, "1.0.2"
;   OUTPUT_FILE       the installer to write
;   VST3_BUNDLE       the built "Drift Owl.vst3" folder
;   PREFERENCES_FILE  the default preferences file
;   and the macro DRIFT_OWL_DATA_FILES, which applies a macro to every factory preset and the
;   manual: ${ACTION} "<folder in the data folder>" "<source path>" "<file name>"
;
; It installs "Drift Owl.vst3" into the common VST3 folder, replacing an older one, and into the
; product data folder of the user who installs (the roaming application-data folder, then
; Hollenby\Drift Owl, as the plug-in works it out) the factory presets, the user manual and
; the default preferences file, each only when there is none, so that a user's own files and
; choices stay. Silent with /S.
;
; The uninstaller removes the plug-in, and of the data files only those it installed that are
; unchanged: a factory preset or manual whose last-write time is still the one the installer
; gave it. A factory preset the user saved over, the user's own presets and the preferences
; file stay, and so do the folders that hold them.

Unicode true
Target amd64-unicode

!ifndef BUILD_SETTINGS
    !error "makensis -DBUILD_SETTINGS=<settings written by the build> DriftOwl.nsi"
!endif
!include "${BUILD_SETTINGS}"
!include "LogicLib.nsh"

; NSIS's default compression (zlib): LZMA makes the installer about a fifth smaller (5.0 MB
; instead of 6.1 MB) but takes seven times as long to make.
SetCompressor zlib
RequestExecutionLevel admin

!define PRODUCT "Drift Owl"
!define MAKER "Hollenby"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} ${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define DATA_FOLDER "$APPDATA\${MAKER}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT_FILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${MAKER}"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Installs one data file unless the user already has one of that name (SetOverwrite off).
!macro InstallDataFile FOLDER SOURCE NAME
    SetOutPath "${DATA_FOLDER}\${FOLDER}"
    File "${SOURCE}"
!macroend

; Removes one data file when its last-write time is still the one the installer gave it (the
; source's, kept by File): a file the user changed or put there stays.
!macro RemoveUnchangedDataFile FOLDER SOURCE NAME
    ClearErrors
    GetFileTime "${DATA_FOLDER}\${FOLDER}\${NAME}" $0 $1
    ${IfNot} ${Errors}
        GetFileTimeLocal "${SOURCE}" $2 $3
        ${If} $0 == $2
        ${AndIf} $1 == $3
            Delete "${DATA_FOLDER}\${FOLDER}\${NAME}"
        ${Else}
            DetailPrint "Kept, changed since it was installed: ${FOLDER}\${NAME}"
        ${EndIf}
    ${EndIf}
!macroend

Section "Drift Owl"
    ; The plug-in looks in the roaming application-data folder of the user who runs it.
    SetShellVarContext current

    ; A bundle from an older version goes as a whole, so that no stale file stays in it.
    RMDir /r "${VST3_FOLDER}"
    SetOutPath "${VST3_FOLDER}"
    File /r "${VST3_BUNDLE}/*"

    SetOverwrite off
    !insertmacro DRIFT_OWL_DATA_FILES InstallDataFile
    SetOutPath "${DATA_FOLDER}\Preferences"
    File "${PREFERENCES_FILE}"
    SetOverwrite on

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current

    RMDir /r "${VST3_FOLDER}"
    !insertmacro DRIFT_OWL_DATA_FILES RemoveUnchangedDataFile

    ; Folders go only when empty; Preferences and the data folder keep the preferences file.
    RMDir "${DATA_FOLDER}\Presets\Factory"
    RMDir "${DATA_FOLDER}\Presets"
    RMDir "${DATA_FOLDER}\Manual"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${MAKER}"
SectionEnd
