// The launcher's page as the browser tests reach it: opening the Instances view, finding one instance's card,
// clearing the toasts.
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

// The card whose title is exactly `title` followed by the vanilla loader badge.
export const card = (page, title) =>
  page.locator('article[data-testid="instance-card"]').filter({
    has: page.locator('h3.card-title', { hasText: new RegExp(`^${escapeRegExp(title)}\\s+vanilla$`) }),
  })

export async function openInstances(page, address) {
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  await page.locator('nav[aria-label="Launcher"] button[aria-label="Instances"]').click()
  await page.locator('h1.view-title', { hasText: 'Instances' }).waitFor()
}

export async function dismissToasts(page) {
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((toast) => toast.click()))
  await page.locator('.toast').first().waitFor({ state: 'detached' })
}
