// Browser test of the assistant on the Assistant page, on the web test harness against the real command layer and a
// loopback stand-in for the local model server: a question whose answer streams in and is stopped (the stand-in
// sees its connection close), then an answer that proposes a memory change, applied and undone, checked on disk.
// Screenshots go to the output folder.
//   node assistant_chat.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { dismissToasts, openSection } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const modelName = 'fake-model:1b'

const tokenLine = (content) => JSON.stringify({ model: modelName, message: { role: 'assistant', content }, done: false }) + '\n'
const doneLine = JSON.stringify({ model: modelName, message: { role: 'assistant', content: '' }, done: true }) + '\n'

// The model server: a model list, and chat answers taken in order from `answers`. An answer is a list of lines, or
// the word 'hold' after which the stream stays silent until the client goes (`closed` resolves then).
function serveModel() {
  const answers = []
  const bodies = []
  let markClosed
  const closed = new Promise((resolve) => (markClosed = resolve))
  const server = http.createServer((request, response) => {
    if (request.method === 'GET' && request.url === '/api/tags') {
      response.writeHead(200, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify({ models: [{ name: modelName, size: 1000, details: { family: 'llama', parameter_size: '1B' } }] }))
      return
    }
    if (request.method !== 'POST' || request.url !== '/api/chat') {
      response.writeHead(404)
      response.end()
      return
    }
    let body = ''
    request.on('data', (piece) => (body += piece))
    request.on('end', () => {
      bodies.push(JSON.parse(body))
      const answer = answers.shift() ?? [doneLine]
      response.writeHead(200, { 'Content-Type': 'application/x-ndjson' })
      for (const line of answer) {
        if (line === 'hold') {
          response.on('close', () => markClosed())
          return
        }
        response.write(line)
      }
      response.end()
    })
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        endpoint: `http://127.0.0.1:${server.address().port}`,
        answers,
        bodies,
        closed,
        close: () => new Promise((done) => server.close(done)),
      }),
    )
  })
}

const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__ORVANE__.invoke(n, a), [name, args])

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function memoryOnDisk(dataDir, id) {
  const config = JSON.parse(await fs.readFile(path.join(dataDir, 'OrvaneLauncher', 'instances', id, 'instance.json'), 'utf8'))
  return config.memoryMb
}

async function prepare(page, address, model) {
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  const settings = await invoke(page, 'settings_get', {})
  await invoke(page, 'settings_save', { settings: { ...settings, aiEndpoint: model.endpoint, aiModel: modelName } })
  const created = await invoke(page, 'instance_create', {
    name: 'Pack', mcVersion: '1.20.1', loader: 'vanilla', loaderVersion: null, memoryMb: 2048,
  })
  return created.instance.id
}

async function askAndStop(page, model) {
  model.answers.push([tokenLine('Checking '), tokenLine('the log'), 'hold'])
  await page.locator('textarea[name="question"]').fill('Why does my game crash?')
  await page.locator('button[name="ask"]').click()
  await page.locator('.streaming-text', { hasText: 'Checking the log' }).waitFor()
  await screenshot(page, 'assistant-streaming')
  await page.locator('button[name="stop"]').click()
  await model.closed
  const stopped = page.locator('.message-assistant .message-text', { hasText: '[stopped by you]' })
  await stopped.waitFor()
  assert.equal(await stopped.innerText(), 'Checking the log\n\n[stopped by you]')
  assert.equal(await page.locator('button[name="ask"]').innerText(), 'Ask')
  // The request asked for a streamed answer from the chosen model, with the instance as context.
  const [first] = model.bodies
  assert.equal(first.model, modelName)
  assert.equal(first.stream, true)
  assert.ok(first.messages.some((message) => message.content.startsWith('Context about the instance in question:\n- name: Pack')))
}

async function applyAndUndo(page, model, dataDir, id) {
  const block = '```action\n' + JSON.stringify({ tool: 'set_instance_memory', argument: { instanceId: id, memoryMb: 4096 } }) + '\n```'
  model.answers.push([tokenLine('The heap is too small.\n'), tokenLine(block), doneLine])
  await page.locator('textarea[name="question"]').fill('What should I change?')
  await page.locator('button[name="ask"]').click()
  const proposal = page.locator('.proposal', { hasText: `Set the heap of instance ${id} to 4096 MB` })
  await proposal.waitFor().catch(async (failure) => {
    await screenshot(page, 'assistant-no-proposal')
    throw new Error(`no proposal; the page says: ${await page.locator('main').innerText()}`, { cause: failure })
  })
  await screenshot(page, 'assistant-proposal')
  await proposal.locator('button[name="apply"]').click()
  await page.locator('.toast-success', { hasText: 'Heap of Pack set to 4096 MB (was 2048 MB)' }).waitFor()
  await page.locator('.recent-action .badge', { hasText: 'applied' }).waitFor()
  assert.equal(await memoryOnDisk(dataDir, id), 4096)
  await dismissToasts(page)

  await page.locator('.recent-action button[name="undo"]').click()
  await page.locator('.toast-success', { hasText: 'Heap of Pack set to 2048 MB (was 4096 MB)' }).waitFor()
  await page.locator('.recent-action .badge', { hasText: 'undone' }).waitFor()
  assert.equal(await page.locator('.recent-action button[name="undo"]').count(), 0)
  assert.equal(await memoryOnDisk(dataDir, id), 2048)
  await screenshot(page, 'assistant-undone')
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-assistant-'))
await fs.mkdir(outputDir, { recursive: true })
const versionService = await serveVersionManifest()
const model = await serveModel()
const harness = startHarness(harnessProgram, ['--data', dataDir], versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 900 } })
  const id = await prepare(page, address, model)
  await openSection(page, address, 'AI Assistant', 'Assistant')
  await page.locator('.ai-running', { hasText: 'Installed models: 1' }).waitFor()
  await page.locator('select[name="instanceContext"]').selectOption(id)
  await askAndStop(page, model)
  await applyAndUndo(page, model, dataDir, id)
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await model.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('assistant chat on the harness: all checks passed')
