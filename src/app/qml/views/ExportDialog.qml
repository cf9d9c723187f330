// The viewer's Export dialog: format, page size, file size with the expected size, an
// optional password for a PDF, and the folder from the platform's folder dialog. Share hands
// the PDF made with these options to the share service.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QuarvelApp

Popup {
    id: dialog
    objectName: "PopExport"
    property alias document: exporter.document
    readonly property int pad: Quarvel.paddingSize
    parent: Overlay.overlay
    width: parent ? parent.width * 0.9 : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: pad * 3
    background: Rectangle {
        color: "#FFFFFF"
        radius: dialog.pad * 1.5
        border.color: "#E0E4E7"
    }
    // The password is never kept: the field is emptied whenever the dialog closes.
    onClosed: password.text = ""
    onOpened: exporter.estimate()

    DocumentExport {
        id: exporter
        objectName: "DocumentExport"
        app: Quarvel
    }

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        title: "Export into"
        onAccepted: exporter.folderAnswered(selectedFolder)
        onRejected: exporter.folderAnswered("")
    }
    Connections {
        target: exporter
        function onFolderBrowseRequested() { folderDialog.open() }
    }

    contentItem: ColumnLayout {
        spacing: dialog.pad * 1.5

        Label {
            Layout.fillWidth: true
            text: "Export " + exporter.document.File_Name
            color: "#2B3640"
            font.bold: true
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Format"; color: "#2B3640"; Layout.preferredWidth: dialog.width * 0.3 }
            ComboBox {
                objectName: "cb_format"
                Layout.fillWidth: true
                model: ["PDF", "JPEG pages", "PNG pages"]
                currentIndex: exporter.format
                onActivated: (index) => exporter.format = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Page size"; color: "#2B3640"; Layout.preferredWidth: dialog.width * 0.3 }
            ComboBox {
                objectName: "cb_page_size"
                Layout.fillWidth: true
                enabled: exporter.format === 0
                model: ["As scanned", "A4", "Letter"]
                currentIndex: exporter.pageSize
                onActivated: (index) => exporter.pageSize = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "File size"; color: "#2B3640"; Layout.preferredWidth: dialog.width * 0.3 }
            ComboBox {
                objectName: "cb_file_size"
                Layout.fillWidth: true
                enabled: exporter.format !== 2
                model: ["Original", "Smaller"]
                currentIndex: exporter.smaller ? 1 : 0
                onActivated: (index) => exporter.smaller = index === 1
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: exporter.smaller && exporter.format !== 2
            Label { objectName: "lb_quality"; text: "Quality " + exporter.quality; color: "#2B3640"; Layout.preferredWidth: dialog.width * 0.3 }
            Slider {
                objectName: "sl_quality"
                Layout.fillWidth: true
                from: 10
                to: 95
                stepSize: 5
                value: exporter.quality
                onMoved: exporter.quality = value
            }
        }
        Label {
            objectName: "lb_expected_size"
            Layout.fillWidth: true
            text: exporter.expectedSize.length > 0 ? "Expected size: " + exporter.expectedSize : "Working out the size..."
            color: "#444444"
        }
        TextField {
            id: password
            objectName: "tf_password"
            Layout.fillWidth: true
            visible: exporter.format === 0
            placeholderText: "Password (optional)"
            echoMode: TextInput.Password
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: dialog.pad * 2
            Label {
                objectName: "lb_export_folder"
                Layout.fillWidth: true
                text: exporter.folder.length > 0 ? exporter.folder : "No folder chosen"
                color: "#444444"
                elide: Text.ElideMiddle
            }
            ButtonSkin {
                objectName: "cmd_export_folder"
                iconPath: "Folder.png"
                text: "Folder"
                onClicked: exporter.chooseFolder()
            }
        }
        Label {
            objectName: "lb_export_status"
            Layout.fillWidth: true
            visible: text.length > 0
            text: exporter.status
            color: exporter.statusColor
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: dialog.pad * 2
            ButtonSkin {
                objectName: "cmd_export_ok"
                Layout.fillWidth: true
                text: "Export"
                enabled: exporter.canExport
                onClicked: exporter.exportNow(exporter.format === 0 ? password.text : "")
            }
            ButtonSkin {
                objectName: "cmd_share"
                Layout.fillWidth: true
                iconPath: "Share.png"
                text: "Share"
                enabled: !exporter.busy
                onClicked: exporter.share(password.text)
            }
            ButtonSkin {
                objectName: "cmd_export_close"
                Layout.fillWidth: true
                text: "Close"
                onClicked: dialog.close()
            }
        }
    }
}
