import { createApp } from 'vue'
import App from './App.vue'
import { initializeLanguage } from './i18n'
import './styles/main.css'
import { syncTheme } from './theme'

syncTheme()
void initializeLanguage().then(() => createApp(App).mount('#app'))
