// The save-document screen: the document's name, its folder, the save button and the
// labels. Behaviour lives in SaveToDatabase.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

ScreenPage {
    id: page
    screenName: save.screenName
    title: "Save"

    SaveToDatabase {
        id: save
        objectName: "SaveToDatabase"
        app: Quarvel
        screenData: page.screenData
        onFocusNameInput: nameInput.forceActiveFocus()
    }

    navigationContent: [
        ActionBarButton {
            objectName: "cmd_ScanWin"
            iconPath: "Back.png"
            onClicked: save.ScanWin()
        }
    ]
    actionContent: [
        ActionBarButton {
            objectName: "cmd_BackBtn"
            text: "Home"
            onClicked: save.BackBtn()
        }
    ]

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: content.height + save.paddingSize * 6
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: save.paddingSize * 3
            y: save.paddingSize * 3
            width: flick.width - save.paddingSize * 6
            spacing: save.paddingSize * 2

            Label {
                Layout.fillWidth: true
                text: "Document name"
                color: "#444444"
                font.bold: true
            }
            TextField {
                id: nameInput
                objectName: "File_name_input"
                Layout.fillWidth: true
                text: save.File_name_input
                placeholderText: "Name"
                onTextEdited: save.File_name_input = text
                // Enter takes the focus away, which closes the soft keyboard.
                onAccepted: { focus = false; flick.forceActiveFocus() }
            }
            Label {
                Layout.fillWidth: true
                text: "Folder"
                color: "#444444"
                font.bold: true
            }
            StepList {
                objectName: "Folder_List"
                Layout.fillWidth: true
                Layout.preferredHeight: rowHeight * 3
                rowHeight: save.SpinnerMaxSize
                entries: save.Folder_List
                selectedIndex: save.folderIndex
                onChosen: (index) => save.folderIndex = index
            }
            Label {
                objectName: "lb_PageNum"
                Layout.fillWidth: true
                text: save.lb_PageNum
                color: "#666666"
            }
            ButtonSkin {
                objectName: "cmd_add"
                Layout.fillWidth: true
                Layout.preferredHeight: save.SpinnerMaxSize
                iconPath: "Save.png"
                text: "Save document"
                enabled: save.cmd_add_enabled
                onClicked: save.cmd_next()
            }
            Label {
                objectName: "lb_Completion"
                Layout.fillWidth: true
                text: save.lb_Completion
                color: save.lb_Completion_color
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "lb_dir_save"
                Layout.fillWidth: true
                text: save.lb_dir_save
                color: "#666666"
                wrapMode: Text.WrapAnywhere
                font.pixelSize: page.font.pixelSize * 0.7
            }
        }
    }
}
