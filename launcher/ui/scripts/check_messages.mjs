// Checks every message table in src/i18n/messages against English with the rules of src/i18n/messageRules.ts,
// and that every language of the selector has a table and every table a language. Prints each problem and exits
// with 1 when there is any.
//   node scripts/check_messages.mjs
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { createRequire } from 'node:module'
import { fileURLToPath, pathToFileURL } from 'node:url'

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..')
const i18nDir = path.join(uiDir, 'src/i18n')
const ts = createRequire(path.join(uiDir, 'package.json'))('typescript')

// Node runs no TypeScript: the i18n sources are turned into JavaScript modules in a folder of their own, with the
// relative imports pointed at the turned files.
async function transpileI18n(into) {
  const files = ['languages.ts', 'tables.ts', 'messageRules.ts']
  const tableFiles = (await fs.readdir(path.join(i18nDir, 'messages'))).filter((name) => name.endsWith('.ts')).sort()
  files.push(...tableFiles.map((name) => `messages/${name}`))
  await fs.mkdir(path.join(into, 'messages'), { recursive: true })
  await fs.writeFile(path.join(into, 'package.json'), '{"type":"module"}')
  for (const file of files) {
    const source = await fs.readFile(path.join(i18nDir, file), 'utf8')
    const { outputText } = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
      fileName: file,
    })
    const linked = outputText.replace(/(from\s+['"])(\.{1,2}\/[^'"]+)(['"])/g, '$1$2.js$3')
    await fs.writeFile(path.join(into, file.replace(/\.ts$/, '.js')), linked)
  }
  return tableFiles.map((name) => name.slice(0, -'.ts'.length))
}

const workDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-messages-'))
let problems
let present
try {
  present = await transpileI18n(workDir)
  const load = (file) => import(pathToFileURL(path.join(workDir, file)).href)
  const { languages } = await load('languages.js')
  const { catalogueProblems } = await load('messageRules.js')
  const files = new Map()
  for (const code of present) files.set(code, (await load(`messages/${code}.js`))[code])
  const english = files.get('en')
  if (!english) throw new Error('messages/en.ts does not export en')
  problems = catalogueProblems(english, languages.map((language) => language.code), files)
} finally {
  await fs.rm(workDir, { recursive: true, force: true })
}
for (const problem of problems) console.error(problem)
if (problems.length > 0) process.exit(1)
console.log(`message tables keep the English keys, placeholders, breaks and names: ${present.join(', ')}`)
