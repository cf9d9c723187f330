#pragma once
// PaperMultiPageScan, the multi-page scan screen: pages edited as on the single-page screen,
// each stored as "Photo<n>.jpg" with its thumbnail "small_Photo<n>.jpg" and listed in
// PhotoList; Save hands all stored pages to the save screen as one "Multi" document, or,
// when the screen was pushed with "appendTo" (a document's id) in its data, back to the screen
// below (a ScannedPagesReceiver) as new pages of that document.
#include <QVariantList>

#include "screens/scan_screen.hpp"

namespace quarvel::app {

class PaperMultiPageScan : public ScanScreen {
  Q_OBJECT
  QML_ELEMENT
  // The pages counted so far (the one in the editor too) and their size: pageCountChanged.
  Q_PROPERTY(int PageNum READ pageNum NOTIFY pageCountChanged)
  Q_PROPERTY(int PageNum_Saved READ pageNumSaved NOTIFY pageCountChanged)
  Q_PROPERTY(QString cmd_add READ addCaption NOTIFY pageCountChanged)
  Q_PROPERTY(int scan_width READ scanWidth NOTIFY pageCountChanged)
  Q_PROPERTY(int scan_height READ scanHeight NOTIFY pageCountChanged)
  Q_PROPERTY(bool PopNewPage READ popNewPage NOTIFY popupsChanged)
  // PhotoList_Array: one item per stored page (Product, Image, AppHeight, and imageUrl, the
  // thumbnail's file address).
  Q_PROPERTY(QVariantList PhotoList READ photoList NOTIFY photoListChanged)

 public:
  explicit PaperMultiPageScan(QObject* parent = nullptr);
  void initApp() override;

  int pageNum() const { return PageNum_; }
  int pageNumSaved() const { return PageNum_Saved_; }
  QString addCaption() const;
  bool popNewPage() const { return pop_new_page_; }
  QVariantList photoList() const { return PhotoList_Array_; }
  int scanWidth() const { return scan_width_; }
  int scanHeight() const { return scan_height_; }
  bool pageInEditor() const { return PageNum_ == PageNum_Saved_ + 1; }

  // cmd_add: the acquire pop-up without a page in the editor (false), else PopNewPage (true).
  Q_INVOKABLE bool AddNewPage();
  // Always opens the acquire pop-up.
  Q_INVOKABLE void FileOpenPop() override;
  Q_INVOKABLE void SaveAndAddPage();
  Q_INVOKABLE void DeleteAndAddPage();
  Q_INVOKABLE void ClosePopNewPage();
  Q_INVOKABLE void SaveCamera() override;
  // Pushed to add pages to an existing document.
  bool appending() const;

 Q_SIGNALS:
  void pageCountChanged();
  void photoListChanged();

 protected:
  void placed() override;

 private:
  void handOverPages();
  int PageNum_ = 0, PageNum_Saved_ = 0;
  int scan_width_ = 0, scan_height_ = 0;
  bool pop_new_page_ = false;
  QVariantList PhotoList_Array_;
};

}  // namespace quarvel::app
