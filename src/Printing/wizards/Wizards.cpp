/*
 * Registers the five print wizards, in this order, each with the name and description the user
 * sees, an empty third argument, and its class given through WizardClass, which pairs the entry
 * with the type to create.
 */
#include "Printing/wizards/Wizards.h"

#include "Printing/wizards/WizardAddImage.h"
#include "Printing/wizards/WizardAddImageSize.h"
#include "Printing/wizards/WizardCard.h"
#include "Printing/wizards/WizardPoster.h"
#include "Printing/wizards/WizardThumbs.h"
#include "components/BaseWizard.h"

void RegisterPrintWizards() {
  RegisterWizard(QStringLiteral("Thumbnail Wizard"), QStringLiteral("Create thumbnails from camera or a directory."),
                 QString(), WizardClass<TwizThumbs>());
  RegisterWizard(QStringLiteral("Poster Wizard"), QStringLiteral("Create a poster from an image."), QString(),
                 WizardClass<TwizPoster>());
  RegisterWizard(QStringLiteral("Greeting Card Wizard"), QStringLiteral("Creates a simple greeting card."), QString(),
                 WizardClass<TwizCard>());
  RegisterWizard(QStringLiteral("Print Image(s) by Layout"), QStringLiteral("Print image(s) using a defined layout."),
                 QString(), WizardClass<TwizAddImage>());
  RegisterWizard(QStringLiteral("Print Image(s) by Size"), QStringLiteral("Print image(s) at a defined size."),
                 QString(), WizardClass<TwizAddImageBySize>());
}
