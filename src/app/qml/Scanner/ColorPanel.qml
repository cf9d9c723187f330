// PopColor: the nine colour effects with their value and contrast sliders.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QuarvelApp

StepPanel {
    id: pop
    required property ScanScreen ctrl
    objectName: "PopColor"
    shown: ctrl.PopColor
    slideIn: true
    padding: ctrl.paddingSize

    StepList {
        objectName: "List_EffectsColorMatrixFilter"
        Layout.fillWidth: true
        Layout.preferredHeight: rowHeight * 3
        rowHeight: pop.ctrl.SpinnerMaxSize * 0.6
        entries: ["Colour gain", "Brightness", "Channel swap", "Saturation", "Grey", "Fade", "Red", "Green", "Blue"]
        selectedIndex: pop.ctrl.List_EffectsColorMatrixFilter
        onChosen: (index) => pop.ctrl.colorEffectChosen(index)
    }
    StepSlider {
        id: valueSlider
        objectName: "ColorMatrixFilter_value"
        Layout.fillWidth: true
        label: "Value"
        from: pop.ctrl.colorValueMin
        to: pop.ctrl.colorValueMax
        stepSize: pop.ctrl.colorValueStep
        value: pop.ctrl.ColorMatrixFilter_value
        onReleased: (v) => pop.ctrl.colorSlidersReleased(v, contrastSlider.slider.value)
    }
    StepSlider {
        id: contrastSlider
        objectName: "ColorMatrixFilter_contrast"
        Layout.fillWidth: true
        label: "Contrast"
        from: -100
        to: 100
        stepSize: 1
        value: pop.ctrl.ColorMatrixFilter_contrast
        onReleased: (c) => pop.ctrl.colorSlidersReleased(valueSlider.slider.value, c)
    }
    ButtonSkin {
        objectName: "cmd_ColorClose"
        Layout.alignment: Qt.AlignRight
        iconPath: "Close.png"
        text: "Close"
        onClicked: pop.ctrl.colorClose()
    }
}
