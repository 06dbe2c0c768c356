<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Mostrar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicación de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Detener intercomunicación de voz</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Error al iniciar la intercomunicación de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Captura realizada</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Error de captura</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vídeo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Mostrar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Captura realizada</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Error de captura</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Flujo</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Matrícula</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Cancelar ampliación</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Control PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Mostrar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capturar</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicación de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Detener intercomunicación de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Disuasión con un clic</translation>
    </message>
</context>
</TS>
