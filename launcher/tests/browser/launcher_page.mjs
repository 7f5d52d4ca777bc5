// The launcher's page as the browser tests reach it: opening a section, finding one instance's card, clearing the
// toasts, queueing the answers of the next dialogs.
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

// The card whose title is exactly `title` followed by the vanilla loader badge.
export const card = (page, title) =>
  page.locator('article[data-testid="instance-card"]').filter({
    has: page.locator('h3.card-title', { hasText: new RegExp(`^${escapeRegExp(title)}\\s+vanilla$`) }),
  })

// The sidebar's button of the section labelled `label`.
export const navButton = (page, label) => page.locator(`nav[aria-label="Launcher"] button[aria-label="${label}"]`)

// Loads the page, waits for the boot to end and opens the section of the navigation button `label`, whose view
// is titled `title`.
export async function openSection(page, address, label, title = label) {
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  await navButton(page, label).click()
  await page.locator('h1.view-title', { hasText: title }).waitFor()
}

export const openInstances = (page, address) => openSection(page, address, 'Instances')

// Runs `action` while watching for the success toast holding `text`. A toast lasts a few seconds and may show
// before the change it announces is drawn (the list is read again after it), so a wait begun only once the list
// has changed can find it already gone on a loaded machine.
export async function withSuccessToast(page, text, action) {
  await Promise.all([page.locator('.toast-success', { hasText: text }).waitFor(), action()])
}

export async function dismissToasts(page) {
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((toast) => toast.click()))
  await page.locator('.toast').first().waitFor({ state: 'detached' })
}

// The harness answers the page's next message boxes and file dialogs from this queue, in order.
export const queueDialogAnswers = (page, answers) =>
  page.evaluate(async (body) => {
    const response = await fetch(new URL('__orvane/dialog-answers', document.baseURI), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
    })
    return response.json()
  }, JSON.stringify(answers))
