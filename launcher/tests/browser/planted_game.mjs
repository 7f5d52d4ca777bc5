// A Minecraft version laid out in a data folder as an install leaves it, whose client jar is the fake game the
// tests build: what the browser tests launch without any download.
import fs from 'node:fs/promises'
import path from 'node:path'

export const versionId = '1.21.4'
const fakeGameMainClass = 'orvane.fakegame.FakeGame'
const fakeLibrary = { name: 'orvane.test:fake-library:1.0', path: 'orvane/test/fake-library/1.0/fake-library-1.0.jar' }

// The fake game reads its behaviour from system properties: with a hold file it prints its lines, then keeps
// running until that file exists, so the page sees it running for as long as the test needs.
export function versionDocument(properties) {
  const jvm = Object.entries(properties).map(([key, value]) => `-Dfakegame.${key}=${value}`)
  return JSON.stringify({
    id: versionId,
    type: 'release',
    mainClass: fakeGameMainClass,
    libraries: [{ name: fakeLibrary.name }],
    arguments: {
      jvm: [...jvm, '-cp', '${classpath}'],
      game: ['--username', '${auth_player_name}', '--version', '${version_name}'],
    },
    javaVersion: { majorVersion: 17 },
  })
}

// Lays the version out as an install leaves it: document, client jar and the one library.
export async function plantVersion(dataDir, jars, document) {
  const gameFolder = path.join(dataDir, 'OrvaneLauncher', 'minecraft')
  const versionFolder = path.join(gameFolder, 'versions', versionId)
  const library = path.join(gameFolder, 'libraries', fakeLibrary.path)
  await fs.mkdir(versionFolder, { recursive: true })
  await fs.mkdir(path.dirname(library), { recursive: true })
  await fs.copyFile(jars.game, path.join(versionFolder, `${versionId}.jar`))
  await fs.copyFile(jars.library, library)
  await fs.writeFile(path.join(versionFolder, `${versionId}.json`), document)
}
